// The frames on the standard streams: "GVR1", the lengths of the header and of the attachment as big-endian 32-bit
// numbers, the header (one JSON-RPC message) and the attachment (bytes that the header may refer to).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/result.h"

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

class FrameReader {
 public:
  // Blocks until it has filled some of the buffer. It answers 0 at the end of input.
  using Source = std::function<Result<std::size_t, std::error_code>(std::span<char> buffer)>;

  explicit FrameReader(Source source);

  // Nothing when the input ends between two frames. The lengths are checked before memory is taken for them.
  TransportResult<std::optional<TransportFrame>> read_frame();

 private:
  TransportResult<void> refill();
  TransportResult<std::string> read_exactly(std::size_t length);

  Source source_;
  std::vector<char> buffer_;
  std::string_view unread_;
};

// Blocks until the whole frame is written. A frame that breaks a limit is not begun.
TransportResult<void> write_frame(int descriptor, const TransportFrame& frame);

}  // namespace galvertine::protocol
