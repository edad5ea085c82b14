// A stream with a read buffer: what arrives behind a head or a handshake is kept for the next read.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "async/socket.h"

namespace galvertine::proxy_bridge {

inline constexpr std::size_t kMaxHeadBytes = 64 * 1024;

// The failure of a peer that does not keep to its protocol, or that refuses.
inline std::unexpected<std::error_code> protocol_failure() {
  return fail(std::make_error_code(std::errc::protocol_error));
}

class Connection {
 public:
  explicit Connection(std::unique_ptr<async::Stream> stream) : stream_(std::move(stream)) {}

  // An HTTP head, up to and including its empty line.
  Task<async::IoResult<std::string>> read_head();
  Task<async::IoResult<std::string>> read_exactly(std::size_t count);
  Task<async::IoResult<>> write(std::string_view bytes) { return stream_->write_all(bytes); }

  // Passes on all that arrives, one buffer at a time, and then its end.
  Task<async::IoResult<>> forward_to(Connection& destination);

  // Until the peer has finished or gone.
  Task<> discard_input();

  // Sends a last answer and reads the peer out: closing with unread input would reset the connection and lose it.
  Task<> finish_with(std::string_view answer);

 private:
  // Fails at the end of input.
  Task<async::IoResult<>> read_more();

  std::unique_ptr<async::Stream> stream_;
  std::string unread_;
};

}  // namespace galvertine::proxy_bridge
