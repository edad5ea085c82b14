/*
 * Runs the wait with a trace broker behind the probe, so that timers and tasks found in browser
 * traces decide how long it lasts. The fixture plays the tracing side of the browser: each
 * Tracing.end starts a flush, which passes the broker at most one queued event and then the
 * completion message. What a trace saw is thus known only after it has ended. Two contexts share
 * the one broker, which lets a second probe keep the trace busy. The last test feeds finished
 * batches straight to finish_trace_capture without any wait.
 */
#include <deque>
#include <limits>

#include "page_settle/probe_test.h"
#include "page_settle/wait/trace_intake.h"
#include "trace_broker/trace_broker.h"

namespace galvertine::page_settle {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::IsSupersetOf;
using trace_broker::TaskSlice;
using trace_broker::TimerEvent;
using trace_broker::TimerEventKind;
using trace_broker::TraceBatch;
using trace_broker::TraceFailure;
using enum SettleStatus;

// Install and fire events name the same timer, thread and frame, so that one can be matched with
// the other. The timeout is in milliseconds, and doubled braces are literal ones to fmt.
json::Value timer_event(std::string_view name, int timeout_ms = 0) {
  return json::parse(fmt::format(R"({{"name":"{}","pid":1,"tid":1,"ts":1000,
      "args":{{"data":{{"frame":"frame","timerId":1,"timeout":{},"singleShot":true}}}}}})",
                                 name, timeout_ms))
      .value();
}

// The browser has two contexts, and a pre-roll is running. The probe is that of "ours".
class TracedSettleTest : public ProbeTest {
 protected:
  TracedSettleTest() {
    // The handler is in place before the pre-roll starts. The flush is spawned, not awaited, so
    // the answer to Tracing.end goes out first and the data follow, as they do in a browser.
    sdk.on("Tracing.end", [this](const SdkRequest&) {
      flush_ = async::spawn(flush());
      return SdkAnswer();
    });
    for (const char* key : {"ours", "theirs"}) EXPECT_EQ(broker->register_trace_context(key), std::nullopt);
    broker->update_trace_owner("main", "frame", "ours");
    broker->update_trace_owner("other", "their-frame", "theirs");
    run(broker->start_context_pre_roll("ours"));
    // Replaces the probe of the base fixture, which knows no broker.
    probe = probe_of("ours");
  }

  std::unique_ptr<SettlementProbe> probe_of(std::string key) {
    ProbeSetup traced = setup();
    traced.trace_broker = broker;
    traced.trace_context_key = std::move(key);
    return std::make_unique<SettlementProbe>(traced);
  }

  void trigger(std::uint64_t window_ms = 10'000) { run(probe->trigger_trace(window_ms)).value(); }

  std::shared_ptr<trace_broker::TraceBroker> broker = std::make_shared<trace_broker::TraceBroker>(
      sdk.shared_peer(), protocol::BridgeReference{"browser", "CDPSession"});
  // The one event of each trace that ends from now on.
  std::deque<json::Value> traced_events;
  base::Duration flush_delay{};

 private:
  // The completion message is sent also when no event is queued, since a trace ends with it. The
  // delay is read as the flush begins, so a later change affects the next flush only.
  Task<> flush() {
    co_await async::sleep_for(flush_delay);
    if (!traced_events.empty()) {
      const json::Value data = json::Array(1, json::Object{{"value", json::Array(1, traced_events.front())}});
      traced_events.pop_front();
      broker->ingest_tracing_event("Tracing.dataCollected", data);
    }
    const json::Value complete = json::Array(1, json::Object());
    broker->ingest_tracing_event("Tracing.tracingComplete", complete);
  }

  // Declared last and so destroyed first, before the queue, the delay and the broker that flush
  // uses.
  async::TaskHandle flush_;
};

// The first trace shows a timer of 2500 ms being set and a later one shows it firing. The 2500 ms
// waited are those of the timer. Equal counts of starts and ends mean that no trace is left
// running.
TEST_F(TracedSettleTest, ATimerThatAnActionSetIsWaitedFor) {
  ASSERT_EQ(admit(CapturePurpose::Action), TraceAdmission::Admitted);
  traced_events = {timer_event("TimerInstall", 2500), timer_event("TimerFire")};
  const SettleOutcome outcome = settle(kScrollStep);
  EXPECT_EQ(outcome.status, Stable);
  EXPECT_EQ(outcome.waited_ms, 2500U);
  EXPECT_THAT(outcome.observed_signals, ElementsAre("runtime.timer-installed", "runtime.timer-fired"));
  EXPECT_EQ(sdk.count("Tracing.start"), sdk.count("Tracing.end"));
}

// A timer due after 60 s cannot fire within the bound of 3 s. The wait ends at its bound and
// reports the timer as pending.
TEST_F(TracedSettleTest, ATimerBeyondTheBudgetIsReported) {
  admit(CapturePurpose::Action);
  traced_events = {timer_event("TimerInstall", 60'000)};
  const SettleOutcome outcome = settle({.quiet_window_ms = 500, .wait_bound_ms = 3000});
  EXPECT_EQ(elapsed(), 3s);
  EXPECT_THAT(outcome.observed_signals, Contains("trace.timer-pending-at-deadline"));
}

TEST_F(TracedSettleTest, OnceTracingFailsTheWaitPausesBetweenItsLooks) {
  admit(CapturePurpose::Action);
  traced_events = {timer_event("TimerInstall", 100)};
  // Set only after the admission, so the trace that is already running still delivers the timer,
  // and the attempts to start another one fail.
  sdk.on("Tracing.start", refusal());
  // The timer's firing is never seen. Time stands still while anything runs, so a loop that spun would never end.
  const SettleOutcome outcome = settle(kScrollStep);
  EXPECT_EQ(elapsed(), 10s);
  EXPECT_EQ(outcome.waited_ms, 10'000U);
  EXPECT_EQ(outcome.status, CoverageUnknown);
  EXPECT_THAT(outcome.observed_signals, IsSupersetOf({"trace.failure.start-failed", "trace.coverage-lost"}));
  EXPECT_LT(outcome.end_watermark, 2000U) << "each look records a few codes";
}

TEST_F(TracedSettleTest, AnActionIsRefusedWhenNoTraceStarts) {
  sdk.on("Tracing.start", refusal());
  EXPECT_EQ(admit(CapturePurpose::Action), TraceAdmission::Refused);
  probe->finish_capture_cleanup();
  EXPECT_THAT(coordinator->codes(), ElementsAre("trace.pre-roll-coverage-lost"));
}

// While the rival holds the trace, an action with 10,499 ms left is refused and opens no window,
// and one with the usual 15 s goes ahead untraced. The closing wait then holds the window until 10
// s have passed, to make up for what no trace could see.
TEST_F(TracedSettleTest, AnActionGoesAheadWithoutABusyTraceIfThereIsTimeToSitOutTheFallback) {
  auto rival = probe_of("theirs");
  run(rival->admit_trace_capture(CapturePurpose::Action, base::from_now(1min)));
  EXPECT_EQ(admit(CapturePurpose::Action, 10'499ms), TraceAdmission::Refused);
  EXPECT_EQ(probe->capture_deadline(), std::nullopt);

  EXPECT_EQ(admit(CapturePurpose::Action), TraceAdmission::AdmittedWithoutTrace);
  trigger();
  EXPECT_EQ(settle(kScrollStep).waited_ms, 500U);
  EXPECT_THAT(settle(kClosing).observed_signals,
              IsSupersetOf({"trace.failure.concurrent-capture", "trace.coverage-lost"}));
  EXPECT_EQ(elapsed(), 10s);
  probe->finish_capture_cleanup();
  EXPECT_TRUE(coordinator->is_ready()) << "sharing a browser leaves no lasting doubt";

  rival.reset();
  // Lets the cleanup that the rival's destruction set off run, so that the trace is free.
  advance(1ms);
  EXPECT_EQ(admit(CapturePurpose::Action), TraceAdmission::Admitted);
}

// The cleanup takes 3 s. Waiting for 500 ms and then for 1 s is too short, but the third attempt
// has 15 s and gets through when the flush ends, at 3 s in all. The code of the trace closed
// without a picture shows up in the next window.
TEST_F(TracedSettleTest, TheNextWindowWaitsForTheCleanUpOfTheLast) {
  admit(CapturePurpose::Action);
  flush_delay = 3s;
  EXPECT_EQ(run(probe->await_capture_cleanup(500ms)), CleanupWait::TimedOut);
  EXPECT_EQ(admit(CapturePurpose::Action, 1s), TraceAdmission::Refused);
  EXPECT_THAT(coordinator->codes(), ElementsAre("trace.cleanup-handoff-timeout"));

  flush_delay = {};
  admit(CapturePurpose::Action);
  EXPECT_EQ(elapsed(), 3s);
  EXPECT_THAT(settle(kScrollStep).observed_signals, Contains("trace.failure.capture-closed-without-checkpoint"));
  EXPECT_EQ(run(probe->await_capture_cleanup(500ms)), CleanupWait::Completed);
}

// A trigger starts a trace when the wait before has ended the last one. Three cases give a code
// and not an error: no time left, a refused start, and no open window.
TEST_F(TracedSettleTest, ATriggerStartsATraceOrSaysWhyNot) {
  admit(CapturePurpose::Observation);
  trigger();
  EXPECT_EQ(sdk.count("Tracing.start"), 2U) << "the pre-roll's and the window's";
  settle(kScrollStep);
  sdk.clear_history();
  trigger();
  EXPECT_THAT(sdk.names(), ElementsAre("Tracing.start"));
  EXPECT_THAT(settle(kScrollStep).observed_signals, IsEmpty());

  trigger(0);
  EXPECT_THAT(coordinator->codes(), ElementsAre("trace.trigger-budget-exhausted"));
  sdk.once("Tracing.start", refusal());
  trigger();
  EXPECT_THAT(coordinator->codes(), Contains("trace.trigger-start-failed"));
  probe->finish_capture_cleanup();
  trigger();
  EXPECT_THAT(coordinator->codes(), Contains("trace.trigger-outside-capture"));
}

// Neither the aborted wait nor the destroyed probe can end the trace itself any more, yet the
// broker must not be left with a trace that nobody reads.
TEST_F(TracedSettleTest, ACancelledWaitHasItsTraceEnded) {
  network_event("requestWillBeSent");
  auto wait = start(probe->settle_action_boundary(kScrollStep));
  advance(1s);
  sdk.clear_history();
  wait.abort();
  probe.reset();
  advance(1s);
  EXPECT_THAT(sdk.names(), ElementsAre("Tracing.end", "Tracing.start")) << "and a pre-roll follows";
}

TEST_F(TracedSettleTest, ABatchBecomesCodesAndTimers) {
  using enum TimerEventKind;
  // A one-shot timer set at 2 s, in microseconds, with a timeout of 1000 ms. The adjusters take
  // away or change single fields.
  const auto timer = [](TimerEventKind kind, auto&&... adjust) {
    TimerEvent event{kind, trace_broker::TraceThread{1, 1}, "7", "frame", 2'000'000, 1000, std::nullopt};
    (adjust(event), ...);
    return event;
  };
  // The codes are listed alphabetically, not in the order of events. The due times count from the
  // latest event of the batch: a timer set at 2 s for 1 s is due at 3 s, and a task at 2.4 s
  // leaves 600 ms of it. A repeating timer is not waited for, and a timer whose thread is unknown
  // stays pending because its firing cannot be matched.
  const struct {
    TraceBatch batch;
    std::string_view codes;
    bool unfinished;
    std::vector<base::Duration> due = {};
  } cases[] = {
      {{.failures = {TraceFailure::EndFailed, TraceFailure::InboxOverflow}},
       "trace.failure.end-failed trace.failure.inbox-overflow trace.inbox-overflow",
       false},
      {{.events = {timer(Install), TaskSlice{"frame", 2'400'000, 50'000}}},
       "runtime.busy-period runtime.timer-installed",
       true,
       {600ms}},
      {{.events = {TaskSlice{"their-frame", 0, 50'000}}}, "", false},
      {{.events = {TaskSlice{"stray-frame", 0, 50'000}}}, "runtime.busy-period trace.owner-attribution-missing", true},
      {{.events = {TaskSlice{"stray-frame", 0, 50'000}}, .context_key = "ours"}, "runtime.busy-period", true},
      {{.events = {timer(Install, [](auto& event) { event.single_shot = false; })}}, "runtime.timer-installed", false},
      {{.events = {timer(Install), timer(Fire)}}, "runtime.timer-fired runtime.timer-installed", true},
      {{.events = {timer(Install), timer(Remove), timer(Fire)}},
       "runtime.timer-fired runtime.timer-installed runtime.timer-removed",
       false},
      {{.events = {timer(Install, [](auto& event) { event.timeout_ms.reset(); })}},
       "runtime.timer-installed trace.timer-install-incomplete",
       true},
      {{.events = {timer(Install, [](auto& event) { event.thread.reset(); }), timer(Fire)}},
       "runtime.timer-fired runtime.timer-installed trace.timer-attribution-missing",
       false,
       {1s}},
      {{.events = {timer(Install, [](auto& event) { event.timeout_ms = std::numeric_limits<std::uint64_t>::max(); })}},
       "runtime.timer-installed",
       false,
       {0s}},
      {{.events = {timer(Install, [](auto& event) { event.frame.reset(); })}},
       "runtime.timer-installed trace.timer-install-owner-attribution-missing",
       true,
       {1s}},
  };
  for (const auto& [batch, codes, unfinished, due] : cases) {
    SCOPED_TRACE(codes);
    // A new coordinator and an empty set of timers for each row keep codes and timers of the row
    // before out of the comparison.
    SettlementCoordinator fresh;
    PendingTimers timers;
    EXPECT_EQ(finish_trace_capture(fresh, {broker, "ours"}, batch, timers), unfinished);
    EXPECT_THAT(fresh.codes(), ElementsAreArray(base::split_whitespace(codes)));
    std::vector<base::Duration> remaining;
    for (const auto& [key, instant] : timers) remaining.push_back(base::remaining_until(instant));
    EXPECT_EQ(remaining, due);
  }
}

}  // namespace
}  // namespace galvertine::page_settle
