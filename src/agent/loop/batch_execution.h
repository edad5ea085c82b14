// Runs the actions of one batch in order. A failed or invalid action, or a target that has changed, stops the batch;
// each action still queued is then recorded as skipped, so that the next decision sees exactly what ran.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "agent/agent_state.h"
#include "agent/loop/prepared_batch.h"
#include "agent/loop/step_guard.h"
#include "agent/loop/steps.h"
#include "service_client/usage.h"

namespace galvertine::agent {

struct SkippedTarget {
  // What names it among the targets of the page (`ProbedTarget::key`).
  std::string target;
  std::uint32_t iteration = 0;
};

// What the loop and its batches work on.
struct LoopContext {
  Steps& steps;
  StepGuard guard;
  AgentState state;
  service_client::Usage usage;
  // A target that changes all the time, such as a ticker, is not skipped twice in a row.
  std::optional<SkippedTarget> last_skipped_target;
};

enum class BatchEnd {
  // Every action ran and succeeded.
  Clean,
  InvalidAction,
  // An action failed or was skipped, or a "done" was rejected.
  Disturbed,
};

// An accepted "done" and an "error" end the loop.
Task<LoopResult<BatchEnd>> execute_batch(LoopContext& loop, const PreparedBatch& batch);

}  // namespace galvertine::agent
