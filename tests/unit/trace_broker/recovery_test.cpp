/*
 * Checks how the broker gets back to a known state after a start or end is refused, left
 * unanswered, completed late or cancelled. Until Chrome's trace is known to have ended, no new one
 * is started; the data that recovery saves goes to a later batch along with the failure that
 * delayed it. If recovery itself fails, the broker stays failed and later captures get
 * RecoveryFailed without a command being sent.
 */
#include "trace_broker/broker_test.h"

namespace galvertine::trace_broker {
namespace {

using Recovery = BrokerTest;

TEST_F(Recovery, RepeatsARefusedEndAndTracingGoesOn) {
  open_context();
  sdk.once("Tracing.end", refusal());
  const TraceAcquisition refused = acquire();
  EXPECT_EQ(refused.status, LeaseStatus::Refused);
  // The refused window reports the failure without data; trace 1 arrives with the next batch, once
  // the repeated end has succeeded.
  EXPECT_EQ(refused.batch, data_of({}, {EndFailed, OperationCancelled}));

  advance(1s);
  const TraceAcquisition window = acquire();
  EXPECT_EQ(window.status, LeaseStatus::Leased);
  EXPECT_EQ(window.batch, data_of({1}, {EndFailed}));
  // Both ends fall in second 0, while the start waits for the acquisition made at 1: recovery ends
  // the trace but does not begin another.
  EXPECT_THAT(commands(), ElementsAre("start 0", "end 0", "end 0", "start 1"));
}

TEST_F(Recovery, WaitsOutACompletionThatMissedItsLimit) {
  flush_delay = 9s;
  open_context();
  EXPECT_EQ(acquire().batch, data_of({}, {CompletionTimedOut, OperationCancelled}));

  run_until_idle();
  EXPECT_EQ(acquire().batch, data_of({1}, {CompletionTimedOut}));
  // The end was accepted, so it is not repeated; the next start waits for the completion at 9.
  EXPECT_THAT(commands(), ElementsAre("start 0", "end 0", "start 9"));
}

TEST_F(Recovery, WaitsForAnEndThatWasAnsweredTooLate) {
  // The end takes effect although its answer comes too late, so recovery waits for the completion
  // at 7 instead of sending a second end.
  end_answer_delay = 6s;
  flush_delay = 7s;
  open_context();
  EXPECT_EQ(acquire().batch, data_of({}, {EndFailed, OperationCancelled}));

  run_until_idle();
  EXPECT_EQ(acquire().batch, data_of({1}, {EndFailed}));
  EXPECT_THAT(commands(), ElementsAre("start 0", "end 0", "start 7"));
}

TEST_F(Recovery, EndsATraceWhoseStartWasNeverAnswered) {
  open_context();
  sdk.once("Tracing.start", SdkAnswer::hold());
  auto acquiring = start(broker->acquire_capture_trace("c", 15s, std::nullopt, budget, WhenBusy::Wait));
  advance(1s);
  // Chrome did begin the trace and just the answer is missing, which is why an end has to follow
  // when the wait for it runs out at 5.
  chrome_is_tracing = true;
  run(acquiring.join());

  EXPECT_EQ(acquiring.result().status, LeaseStatus::Refused);
  EXPECT_EQ(acquiring.result().batch, data_of({1}, {StartFailed}));
  EXPECT_EQ(acquire().batch, data_of({}, {OperationCancelled})) << "the refused window still holds the lease";
  finalize(acquiring.result());
  EXPECT_THAT(commands(), ElementsAre("start 0", "end 0", "start 0", "end 5", "start 5"));
}

TEST_F(Recovery, EndsTheTraceOfACancelledAcquisition) {
  flush_delay = 2s;
  open_context();
  start(broker->acquire_capture_trace("c", 15s, std::nullopt, budget, WhenBusy::Wait)).abort();
  advance(3s);

  const TraceAcquisition window = acquire();
  EXPECT_EQ(window.status, LeaseStatus::Leased);
  EXPECT_EQ(window.batch, data_of({1}, {OperationCancelled}));
  // The end had already gone out when the task was aborted; its data is kept for this window, and
  // no second end is needed.
  EXPECT_THAT(commands(), ElementsAre("start 0", "end 0", "start 3"));
}

TEST_F(Recovery, ThatFailsRefusesEveryLaterCapture) {
  sdk.once("Tracing.start", refusal());
  open_context();
  run_until_idle();

  const TraceAcquisition during = acquire();
  EXPECT_EQ(during.status, LeaseStatus::Refused);
  // No trace is running after the refused start, so the end sent by recovery fails too and no
  // completion arrives.
  EXPECT_EQ(during.batch, data_of({}, {StartFailed, EndFailed, CompletionTimedOut, RecoveryFailed}));
  EXPECT_EQ(elapsed(), 8s);

  advance(1min);
  open_context("d");
  EXPECT_EQ(acquire("d").batch, data_of({}, {RecoveryFailed}, "d"));
  EXPECT_THAT(commands(), ElementsAre("start 0", "end 0"));
}

TEST_F(Recovery, IsPartOfAFinalizationWhoseEndWasRefused) {
  open_context();
  TraceAcquisition window = acquire();
  sdk.once("Tracing.end", refusal());
  finalize(window);

  const TraceAcquisition next = acquire();
  EXPECT_EQ(next.status, LeaseStatus::Leased);
  // Finalization repeats the refused end itself, which saves trace 2, and then starts trace 3 for
  // the next window.
  EXPECT_EQ(next.batch, data_of({2, 3}, {EndFailed, CaptureClosedWithoutCheckpoint}));
}

TEST_F(Recovery, AFinalizationGivesUpAfterThirteenSeconds) {
  open_context();
  TraceAcquisition window = acquire();
  const base::Instant start = base::now();
  flush_delay = 1min;
  finalize(window);

  EXPECT_EQ(base::elapsed_since(start), 13s);
  EXPECT_EQ(acquire().batch, data_of({}, {RecoveryFailed}));
}

TEST_F(Recovery, OfAPreRollThatDidNotRestartFallsToTheNextWindow) {
  open_context();
  TraceAcquisition window = acquire();
  ingest();
  sdk.clear_history();
  sdk.once("Tracing.start", SdkAnswer::hold());
  finalize(window);
  chrome_is_tracing = true;
  advance(20s);

  EXPECT_EQ(acquire().status, LeaseStatus::Refused);
  EXPECT_EQ(acquire().status, LeaseStatus::Leased);
  // Finalization waits 5 s for the held start and the clock then moves 20 s, so the end at 25
  // comes from the first acquire, which is refused; the second one gets the lease.
  EXPECT_THAT(commands(), ElementsAre("start 0", "end 25", "start 25"));
}

TEST(RecoveryWithoutALoop, FailsAtOnceAndCompletesTheHandoff) {
  const auto broker = std::make_shared<TraceBroker>(nullptr, protocol::BridgeReference{});
  ASSERT_EQ(broker->register_trace_context("c"), std::nullopt);
  EXPECT_TRUE(broker->finalize_capture({.capture_key = "c"}).is_completed());

  // A loop that appears later does not revive the broker: the failure recorded without one is
  // final.
  async::EventLoop loop;
  TraceBudget budget;
  EXPECT_EQ(loop.run(broker->acquire_capture_trace("c", 1s, std::nullopt, budget, WhenBusy::Wait)).batch,
            TraceBatch::failed("c", RecoveryFailed));
}

}  // namespace
}  // namespace galvertine::trace_broker
