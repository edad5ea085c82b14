#include "service_client/calls/decision_request.h"

#include <fmt/format.h>

#include "action_effects/fit.h"
#include "base/text.h"
#include "json/view.h"
#include "logging/log.h"

namespace galvertine::service_client {
namespace {

using Kind = HostedClientError::Kind;
using Check = Result<void, std::string>;

constexpr std::string_view kSignalSchemaVersion = "v1";
constexpr std::string_view kObservationKey = "actionObservation";
constexpr std::string_view kBaselineKey = "comparisonBaseline";
constexpr std::string_view kSignalsKey = "browserSignals";
constexpr std::string_view kSnapshotKey = "snapshot";

Check fit_observation(action_effects::ActionObservation& observation) {
  if (const auto report = TRY(action_effects::fit_action_observation(observation))) {
    logging::warn(
        "action_observation",
        "truncated finalized action observation to the wire limit; retained changes remain available to the service",
        {{"original_bytes", report->original_bytes},
         {"wire_bytes", report->wire_bytes},
         {"dropped_records", report->dropped_records},
         {"dropped_nodes", report->dropped_nodes},
         {"compacted_action_details", report->compacted_action_details}});
  }
  return {};
}

Check check_browser_signals(json::View signals, const base::SharedText& raw_snapshot) {
  if (raw_snapshot) {
    if (!base::trim_start(*raw_snapshot).starts_with('{')) return fail("raw snapshot sidecar must be a JSON object");
    if (!signals.exists()) return fail("raw snapshot sidecar requires browserSignals");
  }
  if (!signals.exists()) return {};
  if (!signals.object()) return fail("browserSignals must be a JSON object");
  if (!raw_snapshot) return fail("browserSignals requires a raw snapshot sidecar");
  if (signals[kSnapshotKey].exists()) return fail("browserSignals.snapshot must be carried only by the raw sidecar");
  return {};
}

Check check_observed_batch(const action_effects::SealedObservation& batch) {
  const auto& [observation, baseline] = batch;
  TRY(action_effects::validate_action_observation(observation));
  TRY(action_effects::validate_comparison_baseline(baseline));
  if (observation.baseline_id != baseline.baseline_id || observation.baseline.capture_id != baseline.capture_id ||
      observation.baseline.document_epoch != baseline.document_epoch || observation.baseline.url != baseline.url) {
    return fail("action observation and comparison baseline identities must match");
  }
  return {};
}

Check fit_and_check(DecisionInput& input) {
  if (input.observed_batch) TRY(fit_observation(input.observed_batch->observation));
  TRY(check_browser_signals(json::member(input.perception, kSignalsKey), input.raw_snapshot));
  if (input.observed_batch) TRY(check_observed_batch(*input.observed_batch));
  if (input.model && input.model->empty()) return fail("model must not be empty when supplied");
  return {};
}

Check check_no_key_is_written_twice(const DecisionInput& input) {
  for (const std::string_view key : {kObservationKey, kBaselineKey}) {
    if (input.observed_batch && input.perception.contains(key)) {
      return fail(fmt::format("payload JSON serialization failed: duplicate perception.{}", key));
    }
  }
  return {};
}

void write_browser_signals(json::Writer& writer, const json::Object& signals, std::string_view raw_snapshot) {
  writer.begin_object().key(kSnapshotKey).raw(raw_snapshot);
  for (const json::Member* member : json::sorted_members(signals)) writer.member(member->key(), member->value());
  writer.end_object();
}

void write_perception(json::Writer& writer, const DecisionInput& input) {
  writer.begin_object();
  if (input.observed_batch) {
    writer.member(kObservationKey, input.observed_batch->observation)
        .member(kBaselineKey, input.observed_batch->baseline);
  }
  for (const json::Member* member : json::sorted_members(input.perception)) {
    writer.key(member->key());
    if (member->key() == kSignalsKey) {
      write_browser_signals(writer, member->value().get_object(), *input.raw_snapshot);
    } else {
      writer.value(member->value());
    }
  }
  writer.end_object();
}

}  // namespace

HostedResult<void> prepare_decision_input(DecisionInput& input) {
  TRY(failing_as(Kind::InvalidRequest, fit_and_check(input)));
  for (const std::string_view key : {"system", "tasksEnabled", "useSearchTool"}) input.perception.erase(key);
  return {};
}

HostedResult<void> fit_to_wire_budget(DecisionRequest& request, std::uint64_t budget_bytes) {
  // Found by the first count, so the request has used up its sequence number by then.
  TRY(failing_as(Kind::PayloadEncryption, check_no_key_is_written_twice(request.input)));
  const std::uint64_t original_bytes = json::serialized_size(request);
  if (original_bytes <= budget_bytes) return {};

  json::Object& perception = request.input.perception;
  json::Value* signals = perception.if_contains(kSignalsKey);
  const bool dropped_search_bundle = signals && signals->get_object().erase("searchBundle") > 0;
  std::uint64_t wire_bytes = json::serialized_size(request);
  const bool dropped_page_text_index = wire_bytes > budget_bytes && perception.erase("pageTextIndex") > 0;
  if (dropped_page_text_index) wire_bytes = json::serialized_size(request);
  if (wire_bytes > budget_bytes) {
    return fail(hosted_error(Kind::InvalidRequest, "decision payload exceeds the client wire budget"));
  }
  logging::warn("decision_payload", "fit decision request to the decompressed wire budget",
                {{"original_bytes", original_bytes},
                 {"wire_bytes", wire_bytes},
                 {"dropped_search_bundle", dropped_search_bundle},
                 {"dropped_page_text_index", dropped_page_text_index}});
  return {};
}

void write_json(json::Writer& writer, const DecisionRequest& request) {
  const auto& [identity, input] = request;
  writer.begin_object()
      .member("protocolVersion", kProtocolVersion)
      .member("executionProtocolVersion", kExecutionProtocolVersion)
      .member("runId", identity.run_id)
      .member("requestId", identity.request_id)
      .member("snapshotVersion", input.snapshot_version)
      .member("clientSeq", identity.client_seq)
      .optional_member("clientCapabilities", input.client_capabilities)
      .optional_member("mockLLM", input.mock_llm)
      .optional_member("model", input.model);
  write_perception(writer.key("perception"), input);
  writer.optional_member("serviceTier", input.service_tier);
  if (input.raw_snapshot) writer.member("signalSchemaVersion", kSignalSchemaVersion);
  writer.end_object();
}

}  // namespace galvertine::service_client
