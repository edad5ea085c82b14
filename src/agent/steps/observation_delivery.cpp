/*
 * Covers both ends of sending an observation: fit_for_sending shrinks it on the pool beforehand,
 * and SentObservation checks the service's answer afterwards. SentObservation keeps the three
 * identities as strings of its own, so the check does not need the observation any more. A failed
 * fit surfaces as a client error of kind InvalidRequest, a failed check as an
 * ActionExecutionFailure.
 */
#include "agent/steps/observation_delivery.h"

#include "action_effects/fit.h"
#include "action_observation/log_target.h"
#include "async/pool.h"
#include "logging/log.h"

namespace galvertine::agent {
namespace {

using action_effects::SealedObservation;

constexpr std::string_view kFittingTarget = "action_observation";
constexpr std::uint8_t kAcknowledgementVersion = 1;

// Both parts are fitted in place in the function's own value, which is then returned. An error
// from either ends the fit at once, and an empty report means no warning.
Result<SealedObservation, std::string> fit(SealedObservation sealed) {
  if (const auto report = TRY(action_effects::fit_action_observation(sealed.observation))) {
    logging::warn(kFittingTarget, "truncated finalized action observation before marking it sent",
                  {{"original_bytes", report->original_bytes},
                   {"wire_bytes", report->wire_bytes},
                   {"dropped_records", report->dropped_records},
                   {"dropped_nodes", report->dropped_nodes},
                   {"compacted_action_details", report->compacted_action_details}});
  }
  if (const auto report = TRY(action_effects::fit_comparison_baseline(sealed.baseline))) {
    logging::warn(kFittingTarget, "truncated finalized comparison baseline before marking it sent",
                  {{"original_bytes", report->original_bytes},
                   {"wire_bytes", report->wire_bytes},
                   {"dropped_nodes", report->dropped_nodes},
                   {"dropped_ambient_signatures", report->dropped_ambient_signatures},
                   {"coverage", sealed.baseline.coverage}});
  }
  return sealed;
}

auto refusal(std::string_view fault) {
  return fail(ActionExecutionFailure{fmt::format("V2 authoritative observation {}", fault)});
}

}  // namespace

OperationTask<SealedObservation> fit_for_sending(SealedObservation sealed) {
  logging::debug(action_observation::kLogTarget, "sending the synthesized action observation",
                 {{"decision_id", sealed.observation.decision_id}, {"windows", sealed.observation.actions.size()}});
  // The log entry above reads `sealed`, so it has to come before this move. The lambda is mutable
  // because a captured value that is const could not be moved on into fit.
  auto fitted = co_await async::run_on_pool([sealed = std::move(sealed)]() mutable { return fit(std::move(sealed)); });
  co_return CO_TRY(
      service_client::failing_as(service_client::HostedClientError::Kind::InvalidRequest, std::move(fitted)));
}

Result<void, ActionExecutionFailure> SentObservation::check_acknowledgement(
    std::optional<std::string_view> sealed_decision_id, const service_client::DecisionResponse& response) const {
  // The checks run from what this side holds to what the response carries, and the first that
  // fails gives the refusal. No sealed batch is a refusal too, not a pass.
  if (!sealed_decision_id) return refusal("has no sealed batch");
  if (*sealed_decision_id != decision_id_) {
    return refusal(fmt::format("decision mismatch: sealed {}, sent {}", *sealed_decision_id, decision_id_));
  }
  if (!response.history) return refusal("response did not finalize history");
  const auto& ack = response.action_observation_ack;
  if (!ack) return refusal("response is missing its acknowledgement");
  // All three must match: the right batch with another baseline is refused as well. The message
  // names the batch whichever of them differed.
  if (ack->version != kAcknowledgementVersion || ack->batch_id != batch_id_ || ack->baseline_id != baseline_id_) {
    return refusal("acknowledgement mismatch for batch " + batch_id_);
  }
  return {};
}

}  // namespace galvertine::agent
