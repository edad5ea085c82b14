/*
 * Checks the trace that opening a context starts ahead of a capture: when it ends, which contexts
 * receive its data, and what retiring contexts or closing the broker does to it. Commands are
 * compared together with the second they were sent in, and the numbers given to data_of count
 * traces in start order. Acquiring a window ends the running trace, hands over its data and starts
 * the next trace.
 */
#include "json/writer.h"
#include "trace_broker/broker_test.h"

namespace galvertine::trace_broker {
namespace {

using PreRoll = BrokerTest;

TEST_F(PreRoll, ExpiresAfterTenSecondsAndIsNotRestarted) {
  open_context();
  advance(1min);

  EXPECT_THAT(commands(), ElementsAre("start 0", "end 10"));
  EXPECT_EQ(sdk.last("Tracing.start").target, "browser-session");
  EXPECT_EQ(json::to_string(sdk.last("Tracing.start").cdp_params().copy()),
            R"({"bufferUsageReportingInterval":250,)"
            R"("categories":"devtools.timeline,disabled-by-default-devtools.timeline",)"
            R"("options":"record-as-much-as-possible","transferMode":"ReportEvents"})");
  EXPECT_EQ(json::to_string(sdk.last("Tracing.end").cdp_params().copy()), "{}");
  EXPECT_EQ(acquire().batch, data_of({1}, {PreRollExpired}));
}

TEST_F(PreRoll, ASecondContextReplacesItAndGetsItsOwnTenSeconds) {
  open_context();
  advance(4s);
  open_context("d");
  advance(1min);

  // The second trace expires at 4 + 10 = 14; the first trace's limit at 10 must not cut it short.
  EXPECT_THAT(commands(), ElementsAre("start 0", "end 4", "start 4", "end 14"));
  TraceAcquisition first = acquire();
  EXPECT_EQ(first.batch, data_of({1, 2}, {PreRollExpired}));
  finalize(first);
  // Trace 3 was the window of c and 4 began with its finalization; 1 is absent because it ended
  // when d opened.
  EXPECT_EQ(acquire("d").batch, data_of({2, 3, 4}, {PreRollExpired}, "d"));
}

TEST_F(PreRoll, AContextThatArrivesDuringAWindowLeavesItsTraceAlone) {
  open_context();
  TraceAcquisition window = acquire();
  open_context("d");

  EXPECT_EQ(ingest(), data_of({2}));
  finalize(window);
  // Trace 2 belonged to the window, so d receives ConcurrentCapture in place of its data.
  EXPECT_EQ(acquire("d").batch, data_of({3}, {ConcurrentCapture}, "d"));
}

TEST_F(PreRoll, AContextThatArrivesWhileItExpiresGetsNone) {
  flush_delay = 5500ms;
  open_context();
  advance(11s);
  open_context("d");

  EXPECT_EQ(acquire("d").batch, data_of({}, {LeaseTimedOut}, "d"));
  // The end sent at 10 completes at 15.5, printed as 15, and no start may go out before that.
  EXPECT_THAT(commands(), ElementsAre("start 0", "end 10", "start 15"));
}

TEST_F(PreRoll, EndsWithTheLastContext) {
  open_context();
  open_context("d");
  sdk.clear_history();

  EXPECT_TRUE(run(broker->retire_trace_context("c")));
  EXPECT_TRUE(chrome_is_tracing);
  EXPECT_TRUE(run(broker->retire_trace_context("d")));
  // An expiry timer that outlived its trace would send a second end within this minute.
  advance(1min);
  EXPECT_THAT(commands(), ElementsAre("end 0"));
}

TEST_F(PreRoll, RetirementReportsATraceThatCouldNotBeEnded) {
  open_context();
  sdk.on("Tracing.end", refusal());
  EXPECT_FALSE(run(broker->retire_trace_context("c")));
}

TEST_F(PreRoll, RetirementWaitsTenSecondsForAnOpenWindow) {
  open_context();
  const TraceAcquisition window = acquire();
  const base::Instant start = base::now();

  EXPECT_FALSE(run(broker->retire_trace_context("c")));
  EXPECT_EQ(base::elapsed_since(start), 10s);
}

TEST_F(PreRoll, ClosingSendsNothingAndLeavesNoTaskBehind) {
  const auto peer_shares = sdk.shared_peer().use_count();
  open_context();
  run_until_idle();
  broker->record_trace_owner("s", "before", "c");

  broker->close_trace_broker();
  broker->update_trace_owner("s", "after", "c");
  EXPECT_FALSE(broker->has_trace_context("c"));
  EXPECT_EQ(broker->resolve_trace_owner("before"), std::nullopt);
  EXPECT_EQ(broker->resolve_trace_owner("after"), std::nullopt);

  broker.reset();
  run_until_idle();
  // The first count included the broker's own share; a leftover task holding the peer would keep
  // the count higher.
  EXPECT_EQ(sdk.shared_peer().use_count(), peer_shares - 1);
  EXPECT_THAT(commands(), ElementsAre("start 0"));
}

}  // namespace
}  // namespace galvertine::trace_broker
