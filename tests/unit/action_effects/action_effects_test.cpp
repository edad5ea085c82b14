/*
 * Checks that action observations, comparison baselines and memory effects take the right JSON
 * form, that validation names the right fault, and that fitting trims what is over 128 KiB. Most
 * tests start from a small valid value, spoil or swell a copy of it, and look at the outcome.
 * Fitting changes its argument in place and returns a report only if it dropped something, so the
 * tests look at both the report and the changed value. Its result is an optional inside a result
 * that may be an error, hence the two steps of unwrapping.
 */
#include <cmath>
#include <functional>

#include <gmock/gmock.h>

#include "action_effects/fit.h"
#include "action_effects/memory_effect.h"
#include "json/parse.h"

namespace galvertine::action_effects {
namespace {

// A valid observation that the tests spoil by index. Ref 7 ties the second checkpoint, the action
// and the record together, and the sequences rise from the start at 1 through the dispatch at 2
// and the record at 3 to the end at 9. The checkpoint and the action's start share sequence 1,
// which is allowed.
ActionObservation one_click() {
  return {
      .run_id = "run",
      .decision_id = "decision",
      .batch_id = "batch",
      .baseline_id = "base",
      .baseline = {"capture", "epoch", "about:blank"},
      .checkpoints = {{0, CheckpointKind::BatchArmed, std::nullopt}, {1, CheckpointKind::ActionStarted, 7}},
      .actions = {{.ref = 7, .kind = "click", .start_sequence = 1, .dispatch_sequence = 2, .end_sequence = 9}},
      .records = {{.sequence = 3, .action_ref = 7, .change = AttributeChanged{"a[1]", "open", std::nullopt, ""}}},
  };
}

// The counts speak of the page, not of the list: coverage 0.5 of 8 nodes stands for 4 held ones,
// which is what the fit test adds before it expects a new coverage.
ComparisonBaselineV1 empty_baseline() {
  return {.baseline_id = "base", .capture_id = "capture", .document_epoch = "epoch", .node_count = 8, .coverage = 0.5};
}

// An x needs no escape in JSON, so the text weighs just as many bytes there as it has here.
std::string kibibytes(std::size_t count) {
  return std::string(count * 1024, 'x');
}

// Pins the order of the members and the treatment of what is absent: an unset timestamp, memory or
// action ref is left out, while an unset old value is written as null, which tells it from the
// empty new value.
TEST(ActionObservation, IsWrittenInWireForm) {
  EXPECT_EQ(
      json::to_string(one_click()),
      R"({"version":1,"runId":"run","decisionId":"decision","batchId":"batch","baselineId":"base",)"
      R"("baseline":{"captureId":"capture","documentEpoch":"epoch","url":"about:blank"},)"
      R"("checkpoints":[{"sequence":0,"kind":"batch_armed"},{"sequence":1,"kind":"action_started","actionRef":7}],)"
      R"("actions":[{"ref":7,"kind":"click","status":"executed","startSequence":1,"dispatchSequence":2,)"
      R"("endSequence":9,"execution":{"success":false},)"
      R"("settle":{"quietMs":0.0,"totalWaitMs":0.0,"quietAchieved":false},"actualEvents":[]}],)"
      R"("records":[{"type":"attribute_changed","nodeKey":"a[1]","name":"open","oldValue":null,"newValue":"",)"
      R"("sequence":3,"phase":"action","actionRef":7}],)"
      R"("final":{"documentEpoch":"","url":"","selection":{"anchorNodeKey":null,"focusNodeKey":null,"text":null},)"
      R"("scroll":{"x":0.0,"y":0.0},"cssomGeneration":0,"listenerGeneration":0,"frames":[]},)"
      R"("completeness":{"complete":true,"documentReplaced":false,"droppedRecords":0,"droppedNodes":0,)"
      R"("observerErrors":0,"frameCoverage":"complete","shadowCoverage":"complete"}})");
}

TEST(ActionObservation, WritesTimestampsAndMemoryWhenItHasThem) {
  ActionObservation observation = one_click();
  // JSON has no NaN, so a timestamp that is set but not a number becomes null instead of being
  // left out.
  observation.records[0].timestamp_ms = NAN;
  observation.records.push_back({.sequence = 4, .change = MaskedInput{"input[1]", 2}, .timestamp_ms = 12.5});
  observation.memory = MemoryEffectV1{.added = 1, .total = 2, .record_kind = "row", .fields = {{"price", {1, 2}}}};
  const std::string text = json::to_string(observation);
  EXPECT_THAT(text, ::testing::HasSubstr(R"("sequence":3,"timestampMs":null,"phase":"action")"));
  EXPECT_THAT(text, ::testing::HasSubstr(R"("sequence":4,"timestampMs":12.5,"phase":"action"})"));
  EXPECT_THAT(text, ::testing::EndsWith(R"("shadowCoverage":"complete"},)"
                                        R"("memory":{"added":1,"total":2,"recordKind":"row",)"
                                        R"("fields":{"price":{"present":1,"total":2}}}})"));
}

// A case spoils one thing in an otherwise valid observation, so the message can only come from
// that. Equal sequences count as not rising: a second record with 3 or a second checkpoint with 0
// is refused. An action's own sequences are checked too, as with a dispatch at 10 after an end at
// 9.
TEST(ActionObservation, ValidationNamesTheFault) {
  EXPECT_TRUE(validate_action_observation(one_click()));
  const std::pair<std::function<void(ActionObservation&)>, std::string> cases[] = {
      {[](auto& it) { it.version = 2; }, "version must be 1"},
      {[](auto& it) { it.run_id.clear(); }, "identities must not be empty"},
      {[](auto& it) { it.decision_id.clear(); }, "identities must not be empty"},
      {[](auto& it) { it.batch_id.clear(); }, "identities must not be empty"},
      {[](auto& it) { it.baseline_id.clear(); }, "identities must not be empty"},
      {[](auto& it) { it.baseline.capture_id.clear(); }, "identities must not be empty"},
      {[](auto& it) { it.baseline.document_epoch.clear(); }, "identities must not be empty"},
      {[](auto& it) { it.records.push_back({.sequence = 3, .change = MaskedInput{"i", 1}}); }, "sequences must rise"},
      {[](auto& it) { it.actions[0].end_sequence = 1; }, "sequences must rise"},
      {[](auto& it) { it.checkpoints[1].action_ref = 8; }, "refers to an unknown action"},
      {[](auto& it) { it.checkpoints[1].sequence = 0; }, "sequences must rise"},
      {[](auto& it) { it.actions[0].dispatch_sequence = 10; }, "sequences must rise"},
      {[](auto& it) { it.records[0].action_ref = 8; }, "refers to an unknown action"},
      {[](auto& it) { it.final_state.url = kibibytes(128); }, "exceeds 128 KiB"},
  };
  // The cases share some messages, so the index in the trace is what tells which one failed.
  for (std::size_t index = 0; const auto& [spoil, expected] : cases) {
    SCOPED_TRACE(index++);
    ActionObservation observation = one_click();
    spoil(observation);
    EXPECT_EQ(validate_action_observation(observation), fail("action observation " + expected));
  }
}

TEST(ActionObservation, FitDropsTheLeastValuableFirst) {
  // Each of the four layers weighs 30 KiB; ballast that cannot be dropped pushes out one more at a time.
  for (std::size_t layers_dropped = 0; layers_dropped <= 4; ++layers_dropped) {
    // Undropped, the layers make 120 KiB, which fits. One unit of ballast makes 150 KiB, and
    // dropping one layer brings it back to 120; four units leave room for no layer at all.
    SCOPED_TRACE(layers_dropped);
    ActionObservation observation = one_click();
    const ObservedNode heavy{.node_key = "n", .text = kibibytes(30)};
    ObservedNode parent = heavy;
    // Three nodes hang below the parent: a heavy one, an empty one and the empty one's child. That
    // makes the first drop count 3, which could not be mistaken for the single final node.
    parent.children = {heavy, ObservedNode{.children = std::vector<ObservedNode>(1)}};
    observation.records.push_back({.sequence = 4, .change = NodeAdded{parent}});
    observation.final_nodes = {heavy};
    observation.actions[0].target_after = {.text = kibibytes(30)};
    observation.final_state.url = kibibytes(30 * layers_dropped);

    const auto fitted = fit_action_observation(observation).value();
    EXPECT_EQ(fitted.has_value(), layers_dropped > 0);
    EXPECT_EQ(observation.completeness.complete, layers_dropped == 0);
    const auto report = fitted.value_or(ObservationFitReport{});
    // The descendants of the added node go first, 3 nodes, and then the final node, which makes 4.
    // The added node itself goes with its record in the next step and is not counted here.
    EXPECT_EQ(report.dropped_nodes, (std::array{0u, 3u, 4u, 4u, 4u}[layers_dropped]));
    EXPECT_EQ(observation.records.size(), (std::array{2u, 2u, 2u, 1u, 0u}[layers_dropped]));
    EXPECT_EQ(observation.completeness.dropped_records, 2 - observation.records.size());
    EXPECT_EQ(observation.completeness.dropped_nodes, report.dropped_nodes);
    // Action details are the last resort: by the time they are compacted both records are gone,
    // yet the action and its checkpoints stay.
    EXPECT_EQ(report.compacted_action_details, layers_dropped == 4 ? 1u : 0u);
    EXPECT_EQ(observation.actions.size(), 1u);
    EXPECT_EQ(observation.checkpoints.size(), 2u);
    EXPECT_TRUE(validate_action_observation(observation));
    const std::string fitted_once = json::to_string(observation);
    // A fitted observation is left alone by a second fit, which reports nothing and changes no
    // byte.
    EXPECT_FALSE(fit_action_observation(observation).value());
    EXPECT_EQ(json::to_string(observation), fitted_once);
  }
}

TEST(ActionObservation, FitKeepsAsManyRecordsAsThereIsRoomFor) {
  ActionObservation observation = one_click();
  // Sequences 4 to 19,999 add 19,996 small records, far more than the limit holds, with nothing
  // heavier to drop before them.
  for (std::uint64_t sequence = 4; sequence < 20'000; ++sequence) {
    observation.records.push_back({.sequence = sequence, .change = MaskedInput{"input[1]", 3}});
  }
  const auto report = fit_action_observation(observation).value().value();
  EXPECT_LE(report.wire_bytes, kMaxObservationBytes);
  // The second half of the bound: if two more records of the last one's size would still fit, too
  // many were dropped.
  EXPECT_GT(report.wire_bytes + 2 * json::serialized_size(observation.records.back()), kMaxObservationBytes);

  // The URL alone fills the limit and cannot be dropped, so the fit fails. The first failure may
  // already have trimmed the observation; the second must find nothing more to change, and actions
  // and checkpoints survive both.
  observation.baseline.url = kibibytes(128);
  EXPECT_FALSE(fit_action_observation(observation));
  const std::string failed_once = json::to_string(observation);
  EXPECT_FALSE(fit_action_observation(observation));
  EXPECT_EQ(json::to_string(observation), failed_once);
  EXPECT_EQ(observation.actions.size(), 1u);
  EXPECT_EQ(observation.checkpoints.size(), 2u);
}

// Equal text both ways means that the first node's absent members stay absent, that a null
// attribute stays null, and that the order is kept. The parent address "gone" names no node of the
// list and is still valid.
TEST(ComparisonBaseline, ReadsBackWhatItWrites) {
  const std::string text =
      R"({"version":1,"baselineId":"b","captureId":"c","documentEpoch":"e","url":"u","nodes":[{"address":"a","tag":"p"},)"
      R"({"address":"b","nodeKey":"k","parentAddress":"gone","tag":"a","role":"r","text":"t","value":"v",)"
      R"("attrs":{"href":null,"id":"main"},"rect":{"x":1.0,"y":2.0,"width":3.0,"height":4.5},"visible":true}],)"
      R"("nodeCount":4,"coverage":0.5,"ambientSignatures":[{"signature":"s","count":2,"decisions":["d"],)"
      R"("evidence":"before_batch","lastSeenDecisionId":"d"}],"complete":false})";
  auto baseline = read_comparison_baseline(json::parse(text).value()).value();
  EXPECT_EQ(json::to_string(baseline), text);
  EXPECT_TRUE(validate_comparison_baseline(baseline));
  // A comparison with NaN is false, so a check for below 0 or above 1 would let it pass; the range
  // has to be tested so that NaN fails.
  baseline.coverage = NAN;
  EXPECT_EQ(validate_comparison_baseline(baseline), fail("comparison baseline coverage must be between 0 and 1"));
}

TEST(ComparisonBaseline, ValidationChecksTheSizeLast) {
  // At the limit, with a parent that the baseline does not hold; then one byte over it.
  ComparisonBaselineV1 over = empty_baseline();
  over.nodes.push_back({.address = "a", .parent_address = "gone", .tag = "p"});
  // A letter of the URL adds one byte, so padding by the limit less the present size lands exactly
  // on the limit.
  over.url.assign(kMaxBaselineBytes - json::serialized_size(over), 'u');
  EXPECT_TRUE(validate_comparison_baseline(over));
  over.url += 'u';

  const std::pair<std::function<void(ComparisonBaselineV1&)>, std::string> cases[] = {
      {[](auto&) {}, "exceeds 128 KiB"},
      {[](auto& it) { it.version = 2; }, "version must be 1"},
      {[](auto& it) { it.baseline_id.clear(); }, "identities must not be empty"},
      {[](auto& it) { it.capture_id.clear(); }, "identities must not be empty"},
      {[](auto& it) { it.document_epoch.clear(); }, "identities must not be empty"},
      {[](auto& it) { it.coverage = -0.25; }, "coverage must be between 0 and 1"},
      {[](auto& it) { it.coverage = 1.25; }, "coverage must be between 0 and 1"},
  };
  // The cases start from the oversized baseline. Those that spoil the version or the coverage are
  // still over the limit, yet must report their own fault, which shows that the size comes last.
  for (const auto& [spoil, expected] : cases) {
    ComparisonBaselineV1 baseline = over;
    spoil(baseline);
    EXPECT_EQ(validate_comparison_baseline(baseline), fail("comparison baseline " + expected));
  }
}

TEST(ComparisonBaseline, TheReadersNameWhatIsWrong) {
  // Puts one node and one signature into a baseline that is otherwise good and gives "read" or the
  // reader's message. Its integer coverage of 1 is accepted as a number.
  const auto baseline_fault = [](std::string_view node, std::string_view signature) {
    const std::string text =
        R"({"version":1,"baselineId":"b","captureId":"c","documentEpoch":"e","url":"u","nodes":[)" + std::string(node) +
        R"(],"nodeCount":1,"coverage":1,"ambientSignatures":[)" + std::string(signature) + R"(],"complete":true})";
    const auto baseline = read_comparison_baseline(json::parse(text).value());
    return baseline ? "read" : baseline.error();
  };
  constexpr std::string_view kSignature = R"({"signature":"s","count":1,"decisions":[],"lastSeenDecisionId":"d"})";
  EXPECT_EQ(baseline_fault(R"({"address":"a","tag":"p"})", kSignature), "read");
  // A null rect counts as none, and the evidence may be a string or an object whose one member is
  // null. The signature before this one has no evidence at all, which is accepted too.
  EXPECT_EQ(baseline_fault(R"({"address":"a","tag":"p","rect":null})",
                           R"({"signature":"s","count":1,"decisions":[],"evidence":{"before_batch":null},)"
                           R"("lastSeenDecisionId":"d"})"),
            "read");
  EXPECT_THAT(baseline_fault(R"({"address":"a"})", ""), ::testing::HasSubstr("`tag`"));
  EXPECT_THAT(baseline_fault(R"({"address":"a","tag":"p","rect":{"x":0,"y":0,"width":1}})", ""),
              ::testing::HasSubstr("`height`"));
  EXPECT_THAT(baseline_fault(R"({"address":"a","tag":"p","extra":0})", ""), ::testing::HasSubstr("`extra`"));
  EXPECT_THAT(baseline_fault("", R"({"signature":"s","count":1,"decisions":[],"evidence":"after_batch",)"
                                 R"("lastSeenDecisionId":"d"})"),
              ::testing::HasSubstr("`before_batch`"));
  // A node may also come as an array of its ten fields in the order in which they are written, so
  // the fourth is the tag.
  EXPECT_EQ(baseline_fault(R"(["a",null,null,"p",null,null,null,null,null,null])", ""), "read");
  EXPECT_FALSE(read_comparison_baseline(json::parse(R"({"version":1,"baselineId":"b","captureId":"c",)"
                                                    R"("documentEpoch":3,"url":"u","nodes":[],"nodeCount":0,)"
                                                    R"("coverage":0,"ambientSignatures":[],"complete":true})")
                                            .value()));

  const auto ack = [](std::string_view text) {
    const auto read = read_action_observation_ack(json::parse(text).value());
    return read ? std::to_string(read->version) + read->batch_id + read->baseline_id : read.error();
  };
  // The reader takes version 2 as it stands: it checks the form of an acknowledgement, not which
  // version it is.
  EXPECT_EQ(ack(R"({"version":2,"batchId":"b","baselineId":"x"})"), "2bx");
  EXPECT_EQ(ack(R"([1,"b","x"])"), "1bx");
  EXPECT_THAT(ack(R"([1,"b"])"),
              ::testing::AllOf(::testing::HasSubstr("ActionObservationAckV1"), ::testing::HasSubstr("3")));
  // 256 is one more than eight bits hold; it must be refused by name and not wrap round to 0.
  EXPECT_THAT(ack(R"({"version":256,"batchId":"b","baselineId":"x"})"), ::testing::HasSubstr("256"));
  EXPECT_THAT(ack(R"({"version":1,"batchId":"b","baselineId":"x","extra":0})"), ::testing::HasSubstr("`extra`"));
}

TEST(ComparisonBaseline, FitStartsOneByteOverTheLimit) {
  ComparisonBaselineV1 baseline = empty_baseline();
  // Three nodes of 40 KiB and a light one after them: the URL then fills the limit to the byte,
  // and nothing needs to go.
  for (const char* address : {"a", "b", "c"}) baseline.nodes.push_back({.address = address, .text = kibibytes(40)});
  baseline.nodes.push_back({.address = "d"});
  baseline.url.assign(kMaxBaselineBytes - json::serialized_size(baseline), 'u');
  EXPECT_FALSE(fit_comparison_baseline(baseline).value());

  baseline.url += 'u';
  EXPECT_EQ(fit_comparison_baseline(baseline).value()->dropped_nodes, 1u);
  // One byte too many costs a whole node. It is c, the last of the heavy ones, and not d, though d
  // comes after it; coverage falls from 4 of 8 to 3 of 8, which is 0.375.
  EXPECT_EQ(baseline.nodes[0].address + baseline.nodes[1].address + baseline.nodes[2].address, "abd");
  EXPECT_EQ(baseline.coverage, 0.375);
  EXPECT_FALSE(baseline.complete);
}

TEST(ComparisonBaseline, FitDropsSignaturesLastAndMayFail) {
  ComparisonBaselineV1 baseline = empty_baseline();
  baseline.nodes.resize(2);
  baseline.ambient_signatures = {{.signature = kibibytes(100)}, {.signature = kibibytes(50), .count = 2}};
  // The signatures weigh 150 KiB. Both nodes go first, though that frees little, and then one
  // signature; the one seen twice stays.
  const auto report = fit_comparison_baseline(baseline).value().value();
  EXPECT_EQ(report.dropped_nodes, 2u);
  EXPECT_EQ(report.dropped_ambient_signatures, 1u);
  EXPECT_EQ(baseline.ambient_signatures.at(0).count, 2u);

  // Dropping the last signature would not help against a URL of 128 KiB, so this is an error and
  // not a report.
  baseline.url = kibibytes(128);
  EXPECT_EQ(fit_comparison_baseline(baseline).error(), "comparison baseline exceeds 128 KiB");
}

TEST(MemoryEffect, BecomesAServiceEffect) {
  auto effect = read_memory_effect(json::parse(R"({"added": 1, "total": 2, "recordKind": "row",
                                                   "fields": {"price": {"present": 1, "total": 2}}})")
                                       .value())
                    .value();
  // The members come out in alphabetical order, with the kind added. Without fields the member is
  // left out altogether instead of being written as an empty object.
  EXPECT_EQ(json::to_string(service_effect(effect)),
            R"({"added":1,"fields":{"price":{"present":1,"total":2}},"kind":"memory","recordKind":"row","total":2})");
  effect.fields.clear();
  EXPECT_FALSE(service_effect(effect).contains("fields"));
}

}  // namespace
}  // namespace galvertine::action_effects
