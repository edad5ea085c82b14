// What the holder of a capture window gets from the broker: the lease, and later the sign that its trace is cleaned up.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "async/flag.h"
#include "async/semaphore.h"
#include "async/task.h"
#include "trace_broker/trace_batch.h"

namespace galvertine::trace_broker {

// Makes one window the only owner of the browser's trace. Give it back through `TraceBroker::finalize_capture`.
struct TraceLease {
  std::string capture_key;
  async::Permit gate;
};

// What to do when another window holds the lease.
enum class WhenBusy { Wait, FailFast };

enum class LeaseStatus { Leased, Busy, Refused };

struct TraceAcquisition {
  LeaseStatus status = LeaseStatus::Refused;
  // What the context's inbox held, which includes the pre-roll's data, or why there is no trace.
  TraceBatch batch;
  // Also present after a refusal, when it was the start of the trace that failed.
  std::optional<TraceLease> lease;
};

// Tells when the finalization of one window has ended. Copies watch the same one, and dropping them does not affect it.
class CaptureCleanupHandoff {
 public:
  bool is_completed() const { return completed_->is_set(); }
  Task<> wait() const { return wait_for(completed_); }

 private:
  friend class TraceBroker;

  static Task<> wait_for(std::shared_ptr<async::Flag> completed) { co_await completed->wait(); }
  void complete() const { completed_->set(); }

  std::shared_ptr<async::Flag> completed_ = std::make_shared<async::Flag>();
};

}  // namespace galvertine::trace_broker
