#include "protocol/wire/frame.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/file_descriptor.h"
#include "base/memory.h"

namespace galvertine::protocol {
namespace {

constexpr std::string_view kMagic = "GVR1";
constexpr std::size_t kLengthBytes = 4;
constexpr std::size_t kReadBufferBytes = 64 * 1024;

TransportError io_error(std::string_view cause) {
  return {fmt::format("transport I/O error: {}", cause)};
}

TransportError os_error(std::error_code error) {
  return io_error(base::error_text(error));
}

TransportError bad_magic(std::string_view found) {
  const std::vector<unsigned> bytes(reinterpret_cast<const unsigned char*>(found.data()),
                                    reinterpret_cast<const unsigned char*>(found.data() + found.size()));
  return {fmt::format("invalid frame magic {}; expected {}", bytes, kMagic)};
}

TransportResult<void> check_lengths(std::size_t header, std::size_t attachment) {
  if (header == 0) return fail(TransportError{"empty JSON headers are not valid frames"});
  if (header > kMaxHeaderBytes) {
    return fail(TransportError{fmt::format("JSON header length {} exceeds maximum {}", header, kMaxHeaderBytes)});
  }
  if (attachment > kMaxAttachmentBytes) {
    return fail(
        TransportError{fmt::format("attachment length {} exceeds maximum {}", attachment, kMaxAttachmentBytes)});
  }
  return {};
}

std::size_t decode_length(std::string_view bytes) {
  std::size_t length = 0;
  for (const char byte : bytes) length = length << 8 | static_cast<std::uint8_t>(byte);
  return length;
}

void append_length(std::string& bytes, std::size_t length) {
  for (const int shift : {24, 16, 8, 0}) bytes += static_cast<char>(length >> shift);
}

}  // namespace

ArrivingFrame::ArrivingFrame(FrameHead head) : head_(head) {
  frame_.header.resize_and_overwrite(head.header_length, [](char*, std::size_t size) { return size; });
  header_bytes_ = frame_.header.data();
}

ArrivingFrame::ArrivingFrame(TransportFrame frame)
    : head_{frame.header.size(), frame.attachment.size()},
      frame_(std::move(frame)),
      header_bytes_(frame_.header.data()),
      prepared_(head_.header_length),
      arrived_(head_.header_length),
      ended_(true) {}

std::span<char> ArrivingFrame::unfilled_header() {
  const std::size_t length = head_.header_length;
  if (prepared_ < length && prepared_ < arrived_ + kPrepareAheadBytes / 2) {
    const std::size_t until = std::min(length, arrived_ + kPrepareAheadBytes);
    base::prepare_pages(header_bytes_ + std::max(prepared_, arrived_), header_bytes_ + until);
    prepared_ = until;
  }
  return {header_bytes_ + arrived_, length - arrived_};
}

void ArrivingFrame::add_to_header(std::size_t count) {
  const std::lock_guard lock(mutex_);
  arrived_ += count;
  if (arrived_ - announced_ < kWakeBytes && arrived_ < head_.header_length) return;
  announced_ = arrived_;
  changed_.notify_all();
}

void ArrivingFrame::finish(std::string attachment) {
  const std::lock_guard lock(mutex_);
  if (ended_) return;
  frame_.attachment = std::move(attachment);
  ended_ = true;
  changed_.notify_all();
}

void ArrivingFrame::fail(TransportError error) {
  const std::lock_guard lock(mutex_);
  if (ended_) return;
  failure_ = std::move(error);
  ended_ = true;
  changed_.notify_all();
}

std::size_t ArrivingFrame::wait_for(std::size_t offset) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return ended_ || arrived_ > offset; });
  return arrived_;
}

std::string_view ArrivingFrame::after(std::size_t offset) {
  const std::size_t arrived = wait_for(offset);
  return arrived > offset ? std::string_view(header_bytes_ + offset, arrived - offset) : std::string_view();
}

std::string_view ArrivingFrame::whole() const {
  return header_so_far();
}

void ArrivingFrame::let_go_before(std::size_t offset) {
  // Only what has arrived can be let go, and the reading thread writes nothing before what has arrived.
  if (offset < let_go_ + kLetGoBytes && offset < head_.header_length) return;
  let_go_ = base::release_pages(header_bytes_ + let_go_, header_bytes_ + offset) - header_bytes_;
}

std::string_view ArrivingFrame::header_so_far() const {
  const std::lock_guard lock(mutex_);
  return {header_bytes_, arrived_};
}

TransportResult<TransportFrame> ArrivingFrame::take() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return ended_; });
  if (failure_) return galvertine::fail(*failure_);
  return std::move(frame_);
}

TransportResult<std::string> ArrivingFrame::take_attachment() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return ended_; });
  if (failure_) return galvertine::fail(*failure_);
  return std::move(frame_.attachment);
}

FrameReader::FrameReader(Source source) : source_(std::move(source)), buffer_(kReadBufferBytes) {}

TransportResult<std::optional<TransportFrame>> FrameReader::read_frame() {
  const auto head = TRY(read_head());
  if (!head) return std::nullopt;
  return TRY(read_rest(*head));
}

TransportResult<std::optional<FrameHead>> FrameReader::read_head() {
  if (unread_.empty()) TRY(refill());
  if (unread_.empty()) return std::nullopt;

  const std::string magic = TRY(read_exactly(kMagic.size()));
  if (magic != kMagic) return fail(bad_magic(magic));
  const std::size_t header_length = decode_length(TRY(read_exactly(kLengthBytes)));
  const std::size_t attachment_length = decode_length(TRY(read_exactly(kLengthBytes)));
  TRY(check_lengths(header_length, attachment_length));
  return FrameHead{header_length, attachment_length};
}

TransportResult<TransportFrame> FrameReader::read_rest(FrameHead head) {
  TransportFrame frame;
  frame.header = TRY(read_exactly(head.header_length));
  frame.attachment = TRY(read_exactly(head.attachment_length));
  return frame;
}

TransportResult<void> FrameReader::read_header_into(ArrivingFrame& frame, std::size_t size) {
  std::size_t filled = frame.header_so_far().size();
  while (filled < size && !frame.unfilled_header().empty()) {
    const std::span<char> unfilled = frame.unfilled_header();
    std::size_t count = 0;
    if (!unread_.empty()) {
      count = unread_.copy(unfilled.data(), unfilled.size());
      unread_.remove_prefix(count);
    } else {
      // Past what the buffer holds, the bytes go straight to their place.
      auto read = map_error(source_(unfilled), os_error);
      if (read && *read == 0) read = fail(io_error("early eof"));
      if (!read) {
        frame.fail(read.error());
        return fail(std::move(read).error());
      }
      count = *read;
    }
    frame.add_to_header(count);
    filled += count;
  }
  return {};
}

TransportResult<void> FrameReader::read_rest_into(ArrivingFrame& frame) {
  TRY(read_header_into(frame, SIZE_MAX));
  auto attachment = read_exactly(frame.attachment_length());
  if (!attachment) {
    frame.fail(attachment.error());
    return fail(std::move(attachment).error());
  }
  frame.finish(*std::move(attachment));
  return {};
}

TransportResult<void> FrameReader::refill() {
  unread_ = {buffer_.data(), TRY(map_error(source_(buffer_), os_error))};
  return {};
}

TransportResult<std::string> FrameReader::read_exactly(std::size_t length) {
  std::string bytes;
  bytes.reserve(length);
  while (bytes.size() < length) {
    if (unread_.empty()) TRY(refill());
    if (unread_.empty()) return fail(io_error("early eof"));
    const std::string_view piece = unread_.substr(0, length - bytes.size());
    bytes += piece;
    unread_.remove_prefix(piece.size());
  }
  return bytes;
}

std::string bytes_before_attachment(const TransportFrame& frame) {
  std::string bytes(kMagic);
  append_length(bytes, frame.header.size());
  append_length(bytes, frame.attachment.size());
  return bytes.append(frame.header);
}

TransportResult<void> write_frame(int descriptor, const TransportFrame& frame) {
  TRY(check_lengths(frame.header.size(), frame.attachment.size()));
  // One write for the lengths and the header, so that the SDK is not woken for the lengths alone.
  TRY(map_error(base::write_all(descriptor, bytes_before_attachment(frame)), os_error));
  return map_error(base::write_all(descriptor, frame.attachment), os_error);
}

}  // namespace galvertine::protocol
