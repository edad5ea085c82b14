/*
 * Checks one sent observation against a table of replies, one accepted and the rest each wrong in
 * some way, and compares the exact error cause of each.
 */
#include "agent/steps/observation_delivery.h"

#include <gmock/gmock.h>

namespace galvertine::agent {
namespace {

using Ack = action_effects::ActionObservationAckV1;

TEST(SentObservation, MustBeAcknowledgedExactly) {
  // The defaults form the reply that is accepted, so the empty first case passes and a later one
  // names only what it changes.
  struct Case {
    std::optional<std::string_view> sealed_decision_id = "decision";
    std::optional<json::Object> history = json::Object();
    std::optional<Ack> ack = Ack{1, "batch", "base"};
    std::string fault;
  };
  // With history and acknowledgement both absent, the history fault is the one reported. A wrong
  // batch in the acknowledgement still yields "for batch batch", as the fault names the batch
  // sent.
  const Case cases[] = {
      {},
      {.sealed_decision_id = std::nullopt, .fault = "has no sealed batch"},
      {.sealed_decision_id = "other", .fault = "decision mismatch: sealed other, sent decision"},
      {.history = std::nullopt, .ack = std::nullopt, .fault = "response did not finalize history"},
      {.ack = std::nullopt, .fault = "response is missing its acknowledgement"},
      {.ack = Ack{2, "batch", "base"}, .fault = "acknowledgement mismatch for batch batch"},
      {.ack = Ack{1, "other", "base"}, .fault = "acknowledgement mismatch for batch batch"},
      {.ack = Ack{1, "batch", "other"}, .fault = "acknowledgement mismatch for batch batch"},
  };
  const SentObservation sent({.decision_id = "decision", .batch_id = "batch", .baseline_id = "base"});
  for (const auto& [sealed_decision_id, history, ack, fault] : cases) {
    const auto checked =
        sent.check_acknowledgement(sealed_decision_id, {.action_observation_ack = ack, .history = history});
    EXPECT_EQ(checked ? "" : checked.error().cause, fault.empty() ? "" : "V2 authoritative observation " + fault);
  }
}

}  // namespace
}  // namespace galvertine::agent
