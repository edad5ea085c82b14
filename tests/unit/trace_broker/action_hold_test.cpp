#include "trace_broker/broker_test.h"

namespace galvertine::trace_broker {
namespace {

class ActionHoldTest : public BrokerTest {
 protected:
  ActionHoldTest() { open_context(); }

  // How long an action that begins now waits before its first page call.
  base::Duration wait_of_action(base::Deadline deadline = std::nullopt) {
    const base::Instant start = base::now();
    hold.emplace(run(broker->hold_for_action(deadline)));
    return base::elapsed_since(start);
  }

  // An expired pre-roll's end, to which Chrome gives this answer and which it never completes, holds the action only
  // until the broker gives the end up. The action then goes ahead, and Chrome is not asked again to end the trace
  // meanwhile. The broker, which could not bring the trace to an end, refuses the action's window.
  void expect_held_until_given_up(SdkAnswer end, base::Duration bound) {
    sdk.on("Tracing.end", std::move(end));
    advance(10s);
    sdk.clear_history();

    EXPECT_EQ(wait_of_action(), bound);
    EXPECT_TRUE(hold->caught_up());
    advance(1min);
    EXPECT_THAT(commands(), ElementsAre());
    EXPECT_EQ(acquire().batch, data_of({}, {RecoveryFailed}));
  }

  std::optional<ActionHold> hold;
};

TEST_F(ActionHoldTest, WaitsForTheEndOfAFinishedWindowsTrace) {
  flush_delay = 2500ms;
  TraceAcquisition window = acquire();
  const CaptureCleanupHandoff handoff = broker->finalize_capture(std::move(window.lease.value()));

  EXPECT_EQ(wait_of_action(), 2500ms);
  EXPECT_TRUE(hold->caught_up());
  EXPECT_TRUE(handoff.is_completed());
}

TEST_F(ActionHoldTest, WaitsForTheEndOfAnExpiredPreRoll) {
  flush_delay = 2500ms;
  advance(10s);

  EXPECT_EQ(wait_of_action(), 2500ms);
  EXPECT_TRUE(hold->caught_up());
  EXPECT_FALSE(chrome_is_tracing);
}

TEST_F(ActionHoldTest, DefersThePreRollsExpiryUntilEveryActionIsDone) {
  advance(5s);
  EXPECT_EQ(wait_of_action(), 0s);
  const ActionHold check_before_the_action = run(broker->hold_for_action(std::nullopt));
  advance(20s);
  hold.reset();
  advance(1s);
  EXPECT_THAT(commands(), ElementsAre("start 0"));
}

TEST_F(ActionHoldTest, EndsTheExpiredPreRollOnceTheActionIsDone) {
  advance(5s);
  EXPECT_EQ(wait_of_action(), 0s);
  advance(20s);
  hold.reset();
  run_until_idle();

  EXPECT_THAT(commands(), ElementsAre("start 0", "end 25"));
  EXPECT_EQ(acquire().batch, data_of({1}, {PreRollExpired}));
}

TEST_F(ActionHoldTest, AnEndThatNeverFinishesHoldsTheActionOnlyUntilTheBrokerGivesItUp) {
  expect_held_until_given_up(SdkAnswer(), kTraceCompletionLimit);
}

TEST_F(ActionHoldTest, AnEndThatChromeNeverAnswersHoldsTheActionOnlyForTheCommandsLimit) {
  expect_held_until_given_up(SdkAnswer::hold(), kTracingCommandLimit);
}

TEST_F(ActionHoldTest, GivesUpAtTheActionsDeadline) {
  flush_delay = 5s;
  advance(10s);
  EXPECT_EQ(wait_of_action(base::from_now(1s)), 1s);
  EXPECT_FALSE(hold->caught_up());
}

}  // namespace
}  // namespace galvertine::trace_broker
