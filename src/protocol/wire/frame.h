// The frames on the standard streams: "GVR1", the lengths of the header and of the attachment as big-endian 32-bit
// numbers, the header (one JSON-RPC message) and the attachment (bytes that the header may refer to).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/result.h"
#include "json/parse.h"

namespace galvertine::protocol {

inline constexpr std::size_t kMaxHeaderBytes = 128 * 1024 * 1024;
inline constexpr std::size_t kMaxAttachmentBytes = 128 * 1024 * 1024;

struct TransportFrame {
  std::string header;
  std::string attachment;
};

// Why a stream can no longer be used.
struct TransportError {
  std::string text;
};

template <class T>
using TransportResult = Result<T, TransportError>;

// The lengths at the head of a frame.
struct FrameHead {
  std::size_t header_length = 0;
  std::size_t attachment_length = 0;
};

// A frame whose header can be read while the rest of it is still on its way. The thread that reads the frame fills it,
// and one other thread may read the header's text as it arrives; once the frame has ended, its text is whole.
class ArrivingFrame final : public json::ArrivingText {
 public:
  explicit ArrivingFrame(FrameHead head);
  // One that has arrived already.
  explicit ArrivingFrame(TransportFrame frame);

  // For the reading thread. Where the header's next bytes go, its pages taken a little ahead of them, and how many went
  // there.
  std::span<char> unfilled_header();
  void add_to_header(std::size_t count);
  // Ends the frame; the first end holds.
  void finish(std::string attachment);
  void fail(TransportError error);

  // The header's text after `offset` once there is more, as json::ArrivingText.
  std::string_view after(std::size_t offset) override;
  std::string_view whole() const override;
  // Gives back the memory of the header's text before `offset`, which is then lost: only take_attachment() is left.
  void let_go_before(std::size_t offset) override;
  // The header as far as it has arrived.
  std::string_view header_so_far() const;
  std::size_t header_length() const { return head_.header_length; }
  std::size_t attachment_length() const { return head_.attachment_length; }
  // Waits for the frame's end. Once only, and only while the whole header is held.
  TransportResult<TransportFrame> take();
  // The same, for the attachment alone.
  TransportResult<std::string> take_attachment();

 private:
  // Wakes the reader of the header only after this much more has come, so that it is not woken for every read.
  static constexpr std::size_t kWakeBytes = 256 * 1024;
  // The text read is let go of in steps of at least this much, each one call to the system.
  static constexpr std::size_t kLetGoBytes = 1024 * 1024;
  // The pages that the next reads fill are taken this far ahead, half of it at a time, each one call to the system. A
  // page taken only when a read writes to it slows that read: a large answer then drains from the input more slowly
  // than the SDK writes it, the SDK puts one send buffer through at each turn of its loop, and every frame behind the
  // answer waits the longer.
  static constexpr std::size_t kPrepareAheadBytes = 2 * 1024 * 1024;

  std::size_t wait_for(std::size_t offset);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  FrameHead head_;
  TransportFrame frame_;
  // The header is laid out in full at the start, and only its bytes change while it arrives.
  char* header_bytes_;
  // For the reading thread alone: how far the header's pages have been taken ahead.
  std::size_t prepared_ = 0;
  std::size_t arrived_ = 0;
  std::size_t announced_ = 0;
  // For the reader of the header alone: how much of it has been let go.
  std::size_t let_go_ = 0;
  bool ended_ = false;
  std::optional<TransportError> failure_;
};

class FrameReader {
 public:
  // Blocks until it has filled some of the buffer. It answers 0 at the end of input.
  using Source = std::function<Result<std::size_t, std::error_code>(std::span<char> buffer)>;

  explicit FrameReader(Source source);

  // Nothing when the input ends between two frames. The lengths are checked before memory is taken for them.
  TransportResult<std::optional<TransportFrame>> read_frame();

  // The same in steps: the head, then the rest of that frame, whole or into an arriving frame.
  TransportResult<std::optional<FrameHead>> read_head();
  TransportResult<TransportFrame> read_rest(FrameHead head);
  // Fills the header until at least `size` bytes of it have arrived, or all of them. Fails the frame on a failure.
  TransportResult<void> read_header_into(ArrivingFrame& frame, std::size_t size);
  // Reads the rest of the frame into it, and ends it.
  TransportResult<void> read_rest_into(ArrivingFrame& frame);

 private:
  TransportResult<void> refill();
  TransportResult<std::string> read_exactly(std::size_t length);

  Source source_;
  std::vector<char> buffer_;
  std::string_view unread_;
};

// What a frame puts on the stream before its attachment: "GVR1", both lengths and the header. The lengths are not
// checked.
std::string bytes_before_attachment(const TransportFrame& frame);

// Blocks until the whole frame is written. A frame that breaks a limit is not begun.
TransportResult<void> write_frame(int descriptor, const TransportFrame& frame);

}  // namespace galvertine::protocol
