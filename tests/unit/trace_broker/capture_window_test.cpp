/*
 * Checks how a capture window takes over Chrome's one trace from the pre-roll and gives it back.
 * The fixture leaves the pre-roll of "c" running, so a prompt acquire() receives trace 1 and
 * starts trace 2 for ingest() to read; finalizing the lease starts the next pre-roll. The steps of
 * a test share one budget, which acquire() renews while ingest() and trigger() go on spending it.
 */
#include "trace_broker/broker_test.h"

namespace galvertine::trace_broker {
namespace {

class CaptureWindow : public BrokerTest {
 protected:
  CaptureWindow() { open_context(); }

  bool trigger(base::Duration limit = 2s) {
    return run(broker->trigger_capture_trace("c", base::from_now(limit), budget));
  }
};

TEST_F(CaptureWindow, TakesOverFromThePreRollAndIsFollowedByANewOne) {
  flush_delay = 5100ms;  // As Chromium does when a renderer started during the trace.
  TraceAcquisition window = acquire();
  EXPECT_EQ(window.status, LeaseStatus::Leased);
  EXPECT_EQ(window.batch, data_of({1}));
  // A new budget holds 13 s, and the wait for the pre-roll's data took 5.1 s of it.
  EXPECT_EQ(budget.remaining(), 7900ms);

  EXPECT_EQ(ingest(), data_of({2}));
  EXPECT_EQ(ingest(), std::nullopt);
  finalize(window);
  advance(1min);
  // Fractions are cut off: the new pre-roll starts at 10.2 s and expires about ten seconds later,
  // with no successor.
  EXPECT_THAT(commands(), ElementsAre("start 0", "end 0", "start 5", "end 5", "start 10", "end 20"));
}

TEST_F(CaptureWindow, FinalizationKeepsUnreadDataAndHoldsTheLeaseUntilItIsDone) {
  TraceAcquisition window = acquire();
  EXPECT_FALSE(broker->find_capture_cleanup("c"));
  broker->finalize_capture(std::move(window.lease.value()));

  const CaptureCleanupHandoff handoff = broker->find_capture_cleanup("c").value();
  EXPECT_FALSE(run(async::with_timeout(1ms, handoff.wait())));
  EXPECT_EQ(acquire().status, LeaseStatus::Busy);

  // Trace 2 is the unread data that finalization received, trace 3 the pre-roll that followed and
  // that this window ended.
  EXPECT_EQ(acquire("c", WhenBusy::Wait).batch, data_of({2, 3}, {CaptureClosedWithoutCheckpoint}));
  EXPECT_TRUE(handoff.is_completed());
}

TEST_F(CaptureWindow, ASecondWindowIsBusyAtOnceOrAfterItsLimit) {
  open_context("d");
  const TraceAcquisition first = acquire();
  const base::Instant start = base::now();
  sdk.clear_history();

  // Both passes measure from the same start, as the first takes no time. Waiting in vain uses up
  // the whole budget, though only 200 ms passed.
  for (const auto [when_busy, waited, left] : {std::tuple(WhenBusy::FailFast, 0ms, 13s), {WhenBusy::Wait, 200ms, 0s}}) {
    const TraceAcquisition second = acquire("d", when_busy, 200ms);
    EXPECT_EQ(second.status, LeaseStatus::Busy);
    EXPECT_EQ(second.batch, data_of({}, {ConcurrentCapture}, "d"));
    EXPECT_FALSE(second.lease);
    EXPECT_EQ(base::elapsed_since(start), waited);
    EXPECT_EQ(budget.remaining(), left);
  }
  EXPECT_THAT(commands(), ElementsAre());
}

TEST_F(CaptureWindow, IsRefusedWithoutAContextOrTimeToUseIt) {
  const auto expect_refusal = [&](const TraceAcquisition& window, const TraceBatch& batch) {
    EXPECT_EQ(window.status, LeaseStatus::Refused);
    EXPECT_EQ(window.batch, batch);
    EXPECT_FALSE(window.lease);
    EXPECT_EQ(budget.remaining(), 0s);
  };
  expect_refusal(acquire("unknown"), data_of({}, {ConcurrentCapture}, "unknown"));
  expect_refusal(acquire("c", WhenBusy::Wait, 0s), data_of({}, {BudgetExhausted}));

  // Receiving trace 1 takes 10 of the 110 ms. The 100 ms left are too few for a window, so the
  // data comes back without a lease and no new trace starts.
  budget = {};
  expect_refusal(run(broker->acquire_capture_trace("c", 15s, base::from_now(110ms), budget, WhenBusy::Wait)),
                 data_of({1}, {BudgetExhausted}));
  EXPECT_THAT(commands(), ElementsAre("start 0", "end 0"));
}

TEST_F(CaptureWindow, WaitsForAnExpiringPreRollOnlyWithinItsLimit) {
  flush_delay = 5s;
  advance(10s);
  // The expired pre-roll sends its data at 15 s. Even FailFast waits for that, but here only until
  // 11 s.
  EXPECT_EQ(acquire("c", WhenBusy::FailFast, 1s).batch, data_of({}, {LeaseTimedOut}));
  EXPECT_EQ(acquire().status, LeaseStatus::Leased);
}

TEST_F(CaptureWindow, AnIngestWithoutTimeLeavesTheTraceRunning) {
  const TraceAcquisition window = acquire();
  EXPECT_EQ(ingest(0s), data_of({}, {BudgetExhausted}));
  EXPECT_EQ(budget.remaining(), 0s);

  budget = {};
  EXPECT_EQ(ingest(), data_of({2}));
  // With no trace running there is nothing to end, so the lack of time is no failure.
  EXPECT_EQ(ingest(0s), std::nullopt);
}

TEST_F(CaptureWindow, ATriggerStartsATraceOnlyWhenNoneIsRunning) {
  const TraceAcquisition window = acquire();
  EXPECT_TRUE(trigger());
  EXPECT_EQ(ingest(), data_of({2}));
  EXPECT_TRUE(trigger());
  EXPECT_EQ(ingest(), data_of({3}));

  EXPECT_FALSE(trigger(100ms));
  EXPECT_EQ(budget.remaining(), 0s);
  EXPECT_FALSE(chrome_is_tracing);
}

TEST_F(CaptureWindow, NoPreRollFollowsOnceItsContextIsRetired) {
  TraceAcquisition window = acquire();
  ingest();
  // The window still holds its lease, so finalization meets a context that is already being
  // retired.
  auto retirement = start(broker->retire_trace_context("c"));
  finalize(window);
  run(retirement.join());

  EXPECT_TRUE(retirement.result());
  EXPECT_FALSE(chrome_is_tracing);
}

TEST_F(CaptureWindow, ClosingTheBrokerCutsAFinalizationShort) {
  TraceAcquisition window = acquire();
  flush_delay = 5s;
  sdk.clear_history();
  const CaptureCleanupHandoff handoff = broker->finalize_capture(std::move(window.lease.value()));
  run_until_idle();

  broker->close_trace_broker();
  run_until_idle();
  EXPECT_TRUE(handoff.is_completed());
  EXPECT_THAT(commands(), ElementsAre("end 0"));
}

}  // namespace
}  // namespace galvertine::trace_broker
