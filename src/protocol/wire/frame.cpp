#include "protocol/wire/frame.h"

#include <cstdint>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/file_descriptor.h"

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

FrameReader::FrameReader(Source source) : source_(std::move(source)), buffer_(kReadBufferBytes) {}

TransportResult<std::optional<TransportFrame>> FrameReader::read_frame() {
  if (unread_.empty()) TRY(refill());
  if (unread_.empty()) return std::nullopt;

  const std::string magic = TRY(read_exactly(kMagic.size()));
  if (magic != kMagic) return fail(bad_magic(magic));
  const std::size_t header_length = decode_length(TRY(read_exactly(kLengthBytes)));
  const std::size_t attachment_length = decode_length(TRY(read_exactly(kLengthBytes)));
  TRY(check_lengths(header_length, attachment_length));

  TransportFrame frame;
  frame.header = TRY(read_exactly(header_length));
  frame.attachment = TRY(read_exactly(attachment_length));
  return frame;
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

TransportResult<void> write_frame(int descriptor, const TransportFrame& frame) {
  TRY(check_lengths(frame.header.size(), frame.attachment.size()));
  // One write for both parts, so that the SDK is not woken for the lengths alone.
  std::string head(kMagic);
  append_length(head, frame.header.size());
  append_length(head, frame.attachment.size());
  head += frame.header;
  TRY(map_error(base::write_all(descriptor, head), os_error));
  return map_error(base::write_all(descriptor, frame.attachment), os_error);
}

}  // namespace galvertine::protocol
