/*
 * Checks how a decision request is prepared, cut to its size budget and written as JSON. The tests
 * start from one input with its optional parts filled in, and change a single thing where a
 * refusal is expected. The order matters: prepare_decision_input works on the input first, then
 * fit_to_wire_budget may shed parts of the whole request, and only then is the text compared.
 */
#include "service_client/calls/decision_request.h"

#include <gmock/gmock.h>

#include "fake_service.h"

namespace galvertine::service_client {
namespace {

using ::testing::HasSubstr;

// Returns the input before preparation. The snapshot's leading space, its 1E0 and its z before a
// would not all survive parsing and rewriting, so they reveal whether the raw text was kept. The
// baseline's ids agree with those in the observation, as preparation demands.
DecisionInput full_input() {
  return {
      .perception = patched(R"({"url": "u", "system": 1, "tasksEnabled": true, "useSearchTool": true,
                                "pageTextIndex": ["text"], "browserSignals": {"searchBundle": "bundle"}})")
                        .as_object(),
      .raw_snapshot = base::share_text(R"( {"z": 1E0, "a": 2})"),
      .snapshot_version = 3,
      .observed_batch =
          action_effects::SealedObservation{
              {.run_id = "run",
               .decision_id = "d",
               .batch_id = "b",
               .baseline_id = "base",
               .baseline = {"c", "e", "u"}},
              {.baseline_id = "base", .capture_id = "c", .document_epoch = "e", .url = "u"},
          },
      .model = "m",
      .service_tier = "fast",
      .client_capabilities = json::Object{{"b", true}, {"a", false}},
      .mock_llm = json::Value(),
  };
}

DecisionRequest full_request() {
  // The three identity values come out as runId, requestId and clientSeq.
  DecisionRequest request{{"run", "id", 5}, full_input()};
  EXPECT_TRUE(prepare_decision_input(request.input));
  return request;
}

TEST(DecisionRequest, KeepsItsMemberOrderAndSplicesTheSnapshotRaw) {
  const DecisionRequest request = full_request();
  const auto& [observation, baseline] = *request.input.observed_batch;
  // The members system, tasksEnabled and useSearchTool are gone from the perception, and the
  // observation and its baseline are placed ahead of the rest. The capabilities are sorted, and a
  // mock_llm that holds null is written as null, not left out.
  EXPECT_EQ(json::to_string(request),
            R"({"protocolVersion":"agent-decision-v2","executionProtocolVersion":"resolved-actions-v1","runId":"run",)"
            R"("requestId":"id","snapshotVersion":3,"clientSeq":5,"clientCapabilities":{"a":false,"b":true},)"
            R"("mockLLM":null,"model":"m","perception":{"actionObservation":)" +
                json::to_string(observation) + R"(,"comparisonBaseline":)" + json::to_string(baseline) +
                R"(,"browserSignals":{"snapshot": {"z": 1E0, "a": 2},"searchBundle":"bundle"},)"
                R"("pageTextIndex":["text"],"url":"u"},"serviceTier":"fast","signalSchemaVersion":"v1"})");
}

TEST(DecisionRequest, RefusesInconsistentInput) {
  // Each entry spoils one thing in a fresh valid input and names a fragment of the error expected
  // for it.
  const std::pair<std::function<void(DecisionInput&)>, std::string> cases[] = {
      {[](auto& it) { it.raw_snapshot = base::share_text(" []"); }, "raw snapshot sidecar must be a JSON object"},
      {[](auto& it) { it.perception.erase("browserSignals"); }, "raw snapshot sidecar requires browserSignals"},
      {[](auto& it) { it.raw_snapshot.reset(); }, "browserSignals requires a raw snapshot sidecar"},
      {[](auto& it) { it.perception["browserSignals"] = 1; }, "browserSignals must be a JSON object"},
      {[](auto& it) { it.perception["browserSignals"].as_object()["snapshot"] = 1; },
       "carried only by the raw sidecar"},
      {[](auto& it) { it.observed_batch->observation.version = 2; }, "action observation version must be 1"},
      {[](auto& it) { it.observed_batch->baseline.coverage = 2; }, "comparison baseline coverage"},
      {[](auto& it) { it.observed_batch->baseline.url = "other"; }, "comparison baseline identities must match"},
      {[](auto& it) { it.model = ""; }, "invalid v2 decision request: model must not be empty when supplied"},
      {[](auto& it) { it.perception["comparisonBaseline"] = 1; },
       "v2 payload encryption failed: payload JSON serialization failed: duplicate perception.comparisonBaseline"},
      {[](auto& it) { it.perception["actionObservation"] = 1; },
       "v2 payload encryption failed: payload JSON serialization failed: duplicate perception.actionObservation"},
  };
  for (const auto& [spoil, expected] : cases) {
    DecisionRequest request{{"run", "id", 5}, full_input()};
    spoil(request.input);
    auto prepared = prepare_decision_input(request.input);
    // Fitting runs only on input that was accepted, so the error compared is the first one raised
    // by either step.
    if (prepared) prepared = fit_to_wire_budget(request);
    EXPECT_THAT(prepared ? "accepted" : prepared.error().text(), HasSubstr(expected));
  }

  // Without an observation, a member of that name is the perception's own.
  DecisionRequest request{{"run", "id", 5}, full_input()};
  request.input.observed_batch.reset();
  request.input.perception["actionObservation"] = 1;
  EXPECT_TRUE(prepare_decision_input(request.input));
  EXPECT_TRUE(fit_to_wire_budget(request));
  EXPECT_THAT(json::to_string(request), HasSubstr(R"("perception":{"actionObservation":1,"browserSignals")"));
}

TEST(DecisionRequest, FitsAnOversizedObservation) {
  DecisionInput input = full_input();
  // Too many nodes are no reason to refuse the input: preparation succeeds and leaves the
  // observation marked as incomplete.
  input.observed_batch->observation.final_nodes.resize(10'000);
  EXPECT_TRUE(prepare_decision_input(input));
  EXPECT_FALSE(input.observed_batch->observation.completeness.complete);
}

TEST(DecisionRequest, ShedsTheSearchBundleAndThenThePageText) {
  const std::uint64_t full = json::serialized_size(full_request());
  // The leading comma belongs to the count, because dropping the member removes it too: 24 bytes
  // in all.
  const std::uint64_t bundle = std::string_view(R"(,"searchBundle":"bundle")").size();
  // Gives the names of the parts still present, or the error message. Fitting changes the request,
  // so each budget starts from a new one.
  const auto kept_within = [](std::uint64_t budget) {
    DecisionRequest request = full_request();
    if (const auto fitted = fit_to_wire_budget(request, budget); !fitted) return fitted.error().message;
    const std::string text = json::to_string(request);
    return std::string(text.contains("searchBundle") ? "bundle " : "") + (text.contains("pageTextIndex") ? "text" : "");
  };
  // The budget is inclusive. A request of exactly that size keeps everything, one byte less costs
  // the bundle, and the page text stays until the budget falls below the size without the bundle.
  EXPECT_EQ(kept_within(full), "bundle text");
  EXPECT_EQ(kept_within(full - 1), "text");
  EXPECT_EQ(kept_within(full - bundle), "text");
  EXPECT_EQ(kept_within(full - bundle - 1), "");
  // At 100 bytes the rest is too large even with both parts shed, so the request is refused.
  EXPECT_EQ(kept_within(100), "decision payload exceeds the client wire budget");
}

}  // namespace
}  // namespace galvertine::service_client
