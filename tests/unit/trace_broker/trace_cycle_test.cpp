/*
 * Checks a single trace taken inside an open window: begin starts it, wait_bound tells the caller
 * how long it may run, and finish ends it and returns its batch. The caller must wait between the
 * two calls, and the time spent on Chrome is charged to the shared budget.
 */
#include "trace_broker/trace_cycle.h"

#include "trace_broker/broker_test.h"

namespace galvertine::trace_broker {
namespace {

class Cycle : public BrokerTest {
 protected:
  // Trace 2 is live when a test body starts, so tests that need a free slot call ingest first,
  // making their own trace number 3.
  Cycle() {
    open_context();
    window = acquire();
  }

  TraceCycle begin(base::Deadline deadline = std::nullopt, const std::string& key = "c") {
    return run(TraceCycle::begin(*broker, key, 30s, deadline, budget));
  }

  TraceAcquisition window;
};

TEST_F(Cycle, ReservesTimeToEndItsTraceAndPaysOnlyForChrome) {
  ingest();
  budget = TraceBudget(6s);
  TraceCycle cycle = begin(base::from_now(20s));
  // 5 s of the 20 s are held back for ending the trace; with no deadline the bound is the full 30
  // s.
  EXPECT_EQ(cycle.wait_bound(), 15s);

  advance(cycle.wait_bound());
  EXPECT_EQ(run(cycle.finish()), data_of({3}));
  EXPECT_EQ(budget.remaining(), 6s - flush_delay);
  EXPECT_EQ(begin().wait_bound(), 30s);
}

TEST_F(Cycle, ARefusalAllowsOneLookAndSendsNothing) {
  ingest();
  sdk.clear_history();
  const struct {
    std::string key;
    base::Duration budget;
    TraceFailure failure;
  } cases[] = {{"unknown", 13s, ConcurrentCapture}, {"c", 100ms, BudgetExhausted}};
  for (const auto& [key, granted, failure] : cases) {
    budget = TraceBudget(granted);
    TraceCycle cycle = begin(std::nullopt, key);
    EXPECT_EQ(cycle.wait_bound(), 0s);
    EXPECT_EQ(run(cycle.finish()), data_of({}, {failure}, key));
    EXPECT_EQ(budget.remaining(), 0s);
  }
  EXPECT_THAT(commands(), ElementsAre());
}

TEST_F(Cycle, NeverReplacesALiveCapture) {
  TraceCycle cycle = begin();
  EXPECT_EQ(run(cycle.finish()), data_of({}, {StartFailed}));

  budget = {};
  // The refused cycle left trace 2 running, so its data can still be collected.
  EXPECT_EQ(ingest(), data_of({2}));
}

TEST_F(Cycle, AFailedStartIsRecoveredWhileTheCallerWaits) {
  ingest();
  sdk.once("Tracing.start", refusal());
  TraceCycle cycle = begin(base::from_now(20s));
  // With no trace to end, nothing is held back and recovery runs during the wait.
  EXPECT_EQ(cycle.wait_bound(), 20s);

  advance(cycle.wait_bound());
  EXPECT_EQ(run(cycle.finish()), data_of({}, {StartFailed, EndFailed, CompletionTimedOut, RecoveryFailed}));
}

TEST_F(Cycle, ThatIsDroppedHasItsTraceEnded) {
  ingest();
  // The returned cycle is destroyed at the end of this statement, which must end trace 3 and keep
  // its data for the next batch.
  begin();
  advance(1s);
  EXPECT_FALSE(chrome_is_tracing);

  TraceCycle next = begin();
  EXPECT_EQ(run(next.finish()), data_of({3, 4}, {OperationCancelled}));
}

}  // namespace
}  // namespace galvertine::trace_broker
