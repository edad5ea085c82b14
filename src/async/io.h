// Asio's sockets on the event loop. This header costs seconds to compile: include it only from sources that do I/O.
#pragma once

#include <memory>
#include <tuple>
#include <utility>

#include <boost/asio/io_context.hpp>

#include "async/oneshot.h"
#include "async/task.h"
#include "base/scope_exit.h"

namespace galvertine::async {

// That of this thread's loop. Its handlers run on the loop, between tasks.
boost::asio::io_context& io_context();

// Awaits one Asio operation whose handler takes `Results...`. `start` is given the handler and begins the operation.
//
// `owner` holds the socket and the buffer, and is kept alive until the handler has run. When the task is destroyed
// before that, `cancel` is called to bring the operation to an end.
template <class... Results, class Start, class Cancel>
Task<std::tuple<Results...>> await_io(std::shared_ptr<void> owner, Start start, Cancel cancel) {
  auto [sender, receiver] = make_oneshot<std::tuple<Results...>>();
  start([owner, done = std::move(sender)](Results... results) mutable { done.send({std::move(results)...}); });
  const base::ScopeExit abandon([&] {
    if (!receiver.is_ready()) cancel();
  });
  co_return *co_await receiver.receive();
}

}  // namespace galvertine::async
