// Everything by which the decide/act loop reaches the page, the service and the SDK. The loop holds the rules; the
// steps do the work. It runs one step at a time, and destroys it on cancellation or at the deadline.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "actions/execution_action.h"
#include "agent/agent_state.h"
#include "agent/operation_error.h"
#include "agent/target_probe.h"
#include "base/time.h"
#include "service_client/answers/decision_response.h"
#include "service_client/usage.h"

namespace galvertine::agent {

// Whether the loop may have changed the page since it was last observed.
enum class PageHistory { MayHaveChanged, Untouched };

enum class Observation { Made, TooLittleTime };

using Decision = service_client::DecisionResponse;

struct DispatchOutcome {
  Outcome outcome;
  service_client::Usage usage;
};

struct Progress {
  std::uint32_t iteration = 0;
  std::optional<std::string> message;
  std::string action;
};

class Steps {
 public:
  virtual ~Steps() = default;

  // Makes the perception that the next decision, and the actions that follow from it, are based on.
  virtual OperationTask<Observation> observe_page(base::Instant deadline, PageHistory history) = 0;
  virtual OperationTask<Decision> decide_next_actions(const AgentState& state) = 0;

  // Does not wait.
  virtual void report_progress(const Progress& progress) = 0;
  // Whether what `typing` types may be quoted, or only its length told. False where that is not known.
  virtual Task<bool> shows_typing(const actions::TypeText& typing) = 0;

  // Nothing when the page's answer does not come, or not within `bound` when there is one. The bound is on the page's
  // answer alone: the wait for the browser to end a trace is no part of it. With `basis`, the element found now is
  // read against it.
  virtual Task<std::optional<BrowserTargetProbe>> probe_target(ProbedTarget target, std::optional<base::Duration> bound,
                                                               const TargetBasis* basis) = 0;
  // With `row`, the action's target is held to that row in place of the one perceived.
  virtual OperationTask<DispatchOutcome> dispatch_action(const actions::BatchAction& action, base::Instant deadline,
                                                         AgentState& state,
                                                         std::optional<executor::RowReadAgain> row) = 0;

  // These frame a batch that holds a browser action. One that ends the loop is never finished.
  virtual Task<> begin_action_batch(std::string decision_id, std::span<const actions::BatchAction> actions) = 0;
  virtual void note_action_skip(std::uint64_t ref, std::string_view reason) = 0;
  virtual Task<> finish_batch_observation() = 0;
};

}  // namespace galvertine::agent
