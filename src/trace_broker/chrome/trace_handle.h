// The duty to end one running trace. A handle that is destroyed without having been disarmed fails its trace as
// cancelled, so a trace whose owner went away is still ended.
#pragma once

#include <memory>
#include <utility>

#include "async/oneshot.h"

namespace galvertine::trace_broker {

class Tracer;

class TraceHandle {
 public:
  TraceHandle(std::weak_ptr<Tracer> tracer, async::OneshotReceiver<> completion)
      : tracer_(std::move(tracer)), completion_(std::move(completion)) {}
  TraceHandle(TraceHandle&&) noexcept = default;
  TraceHandle& operator=(TraceHandle&&) = delete;
  ~TraceHandle();

  // Receives when Chrome reports the trace complete, and is closed when the capture is closed before that.
  async::OneshotReceiver<>& completion() { return completion_; }

  void disarm() { tracer_.reset(); }

 private:
  std::weak_ptr<Tracer> tracer_;
  async::OneshotReceiver<> completion_;
};

}  // namespace galvertine::trace_broker
