// A CDP session of the probe's own, for the length of one picture of the page.
//
// Every wait ends at the session's deadline, and nothing is begun with less than a millisecond left. The references
// that the SDK hands out are given back however the session ends: by release(), or else in the background.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "async/pool.h"
#include "async/task.h"
#include "async/timer.h"
#include "base/time.h"
#include "json/value.h"
#include "protocol/bridge_value.h"
#include "protocol/rpc_peer.h"

namespace galvertine::page_settle {

class ProbeSession {
 public:
  ProbeSession(std::shared_ptr<protocol::RpcPeer> peer, base::Instant deadline)
      : peer_(std::move(peer)), deadline_(deadline) {}
  ProbeSession(const ProbeSession&) = delete;
  ProbeSession& operator=(const ProbeSession&) = delete;
  ~ProbeSession();

  bool has_time_left() const { return base::remaining_until(deadline_) >= 1ms; }

  // Attaches to the page and enables the domains that a capture needs.
  Task<bool> open(const protocol::BridgeReference& page);

  // The command's result; nothing when it failed or ran out of time. The answer is read as `expected` says.
  Task<std::optional<json::Value>> send(std::string_view method, json::Object params = {},
                                        protocol::ExpectedAnswer expected = {});

  // The result of a job on the pool; nothing when it ran out of time.
  template <class Job>
  Task<std::optional<std::invoke_result_t<Job&>>> compute(Job job) {
    if (!has_time_left()) co_return std::nullopt;
    co_return co_await async::with_deadline(deadline_, async::run_on_pool(std::move(job)));
  }

  Task<bool> release();

 private:
  // Calls a method that answers a reference, and keeps that.
  Task<bool> acquire(protocol::BridgeReference target, std::string_view method, protocol::BridgeArgs args);

  std::shared_ptr<protocol::RpcPeer> peer_;
  base::Instant deadline_;
  // The newest first: the CDP session, once it is open, and the browser context.
  std::vector<protocol::BridgeReference> references_;
};

}  // namespace galvertine::page_settle
