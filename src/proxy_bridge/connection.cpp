#include "proxy_bridge/connection.h"

#include <array>

namespace galvertine::proxy_bridge {
namespace {

using async::IoResult;

constexpr std::size_t kHeadChunkBytes = 4 * 1024;
constexpr std::size_t kRelayChunkBytes = 128 * 1024;
constexpr std::string_view kHeadEnd = "\r\n\r\n";

}  // namespace

Task<IoResult<>> Connection::read_more() {
  std::array<char, kHeadChunkBytes> chunk;
  const std::size_t count = CO_TRY(co_await stream_->read_some(chunk));
  if (count == 0) co_return protocol_failure();
  unread_.append(chunk.data(), count);
  co_return {};
}

Task<IoResult<std::string>> Connection::read_head() {
  for (std::size_t searched = 0;;) {
    const std::size_t end = std::string_view(unread_).substr(0, kMaxHeadBytes).find(kHeadEnd, searched);
    if (end != std::string_view::npos) co_return co_await read_exactly(end + kHeadEnd.size());
    if (unread_.size() >= kMaxHeadBytes) co_return protocol_failure();
    searched = unread_.size() - std::min(unread_.size(), kHeadEnd.size());
    CO_TRY(co_await read_more());
  }
}

Task<IoResult<std::string>> Connection::read_exactly(std::size_t count) {
  while (unread_.size() < count) CO_TRY(co_await read_more());
  std::string bytes = unread_.substr(0, count);
  unread_.erase(0, count);
  co_return bytes;
}

Task<IoResult<>> Connection::forward_to(Connection& destination) {
  CO_TRY(co_await destination.write(std::exchange(unread_, {})));
  const auto chunk = std::make_unique_for_overwrite<char[]>(kRelayChunkBytes);
  while (true) {
    const std::size_t count = CO_TRY(co_await stream_->read_some({chunk.get(), kRelayChunkBytes}));
    if (count == 0) break;
    CO_TRY(co_await destination.write({chunk.get(), count}));
  }
  co_await destination.stream_->shutdown_send();
  co_return {};
}

Task<> Connection::discard_input() {
  while (co_await read_more()) unread_.clear();
}

Task<> Connection::finish_with(std::string_view answer) {
  if (!co_await write(answer)) co_return;
  co_await stream_->shutdown_send();
  co_await discard_input();
}

}  // namespace galvertine::proxy_bridge
