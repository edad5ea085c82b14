/*
 * Feeds single tracing messages to the reader that fills a TraceCapture, and checks what it keeps,
 * what it skips and which failure codes it sets. A message either adds records to the capture,
 * adds codes or completes it. Failures do not throw: they gather in the capture, and after an
 * overflow further data is ignored.
 */
#include "trace_broker/ledger/event_intake.h"

#include <limits>
#include <string>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/parsed.h"
#include "trace_broker/trace_events.h"

namespace galvertine::trace_broker {
namespace {

using enum TraceFailure;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using testing::parsed;

// Wraps comma-separated JSON objects into one data message, read into a new capture.
TraceCapture read_events(std::string_view events) {
  TraceCapture capture;
  read_tracing_event(capture, "Tracing.dataCollected", chunk(parsed(fmt::format("[{}]", events)).as_array()));
  return capture;
}

// A usable percentFull wins over value: 0.998 beside a value of 1 reports nothing, but "x" beside
// the same value reports an overflow. Having neither is no failure, whereas an empty argument list
// is. Unknown methods count as malformed.
TEST(EventIntake, TurnsTroubleIntoCodes) {
  const struct {
    std::string method;
    std::string args;
    TraceFailureSet failures;
  } cases[] = {
      {"Tracing.bufferUsage", R"([{"percentFull": 0.999}])", {BufferOverflow}},
      {"Tracing.bufferUsage", R"([{"percentFull": 0.998, "value": 1}])", {}},
      {"Tracing.bufferUsage", R"([{"percentFull": "x", "value": 1}])", {BufferOverflow}},
      {"Tracing.bufferUsage", "[{}]", {}},
      {"Tracing.bufferUsage", "[]", {MalformedEvent}},
      {"Tracing.tracingComplete", R"([{"dataLossOccurred": true}])", {DataLoss}},
      {"Tracing.tracingComplete", R"([{"dataLossOccurred": 1}])", {}},
      {"Tracing.tracingComplete", "{}", {MalformedEvent}},
      {"Tracing.dataCollected", "[{}]", {MalformedEvent}},
      {"Tracing.dataCollected", R"([{"value": {}}])", {MalformedEvent}},
      {"Tracing.dataCollected", R"([{"value": [{}, {"name": 1}]}])", {}},
      {"Tracing.dataLoss", "[{}]", {MalformedEvent}},
  };
  for (const auto& [method, args, failures] : cases) {
    SCOPED_TRACE(method + args);
    TraceCapture capture;
    read_tracing_event(capture, method, parsed(args));
    EXPECT_EQ(capture.failures, failures);
    // Even a malformed completion message ends the capture, since no other message would.
    EXPECT_EQ(capture.phase == TraceCapture::Phase::Completed, method == "Tracing.tracingComplete");
  }
}

// The limit of 50,000 µs applies before rounding, so 49999.9 is dropped, while 50000.5 is kept and
// rounded up to 50,001. A duration too large for the type is clamped. One unusable half of pid and
// tid discards the thread, and a negative or textual time leaves the default.
TEST(EventIntake, KeepsOnlyLongTasksAndReadsOnPastAMalformedElement) {
  const TraceCapture capture = read_events(R"(
      {"name": "RunTask", "dur": 49999.9},
      {"name": "Layout", "dur": 90000},
      7,
      {"name": "RunTask", "ts": 10, "dur": 50000, "pid": 1, "tid": -2},
      {"name": "ThreadControllerImpl::RunTask", "ts": -5, "dur": 50000.5, "pid": 1.5, "tid": 2},
      {"name": "RunTask", "ts": "1", "dur": 1e30, "pid": 18446744073709551615, "tid": 2})");

  EXPECT_THAT(capture.failures, ElementsAre(MalformedEvent));
  EXPECT_THAT(
      capture.records.busy_slices,
      ElementsAre(ThreadSpan{.thread = TraceThread{1, -2}, .ts_us = 10, .dur_us = 50'000}, ThreadSpan{.dur_us = 50'001},
                  ThreadSpan{.dur_us = std::numeric_limits<std::uint64_t>::max()}));
}

// The arguments come first, then data, then beginData. Within one object an unusable "frame" hides
// "frameId", which is why the second case yields B and not A. A name may have 512 characters; a
// longer one is dropped without shortening.
TEST(EventIntake, TakesTheFirstUsableFrameReference) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {R"({"frameId": "A", "data": {"frame": "B"}})", "A"},
      {R"({"frame": 1, "frameId": "A", "data": {"frame": "B"}})", "B"},
      {R"({"data": [], "beginData": {"frame": "C"}})", "C"},
      {fmt::format(R"({{"frame": "{}"}})", std::string(512, 'x')), std::string(512, 'x')},
      {fmt::format(R"({{"frame": "{}"}})", std::string(513, 'x')), std::nullopt},
  };
  for (const auto& [args, frame] : cases) {
    const TraceCapture capture = read_events(fmt::format(R"({{"name": "RunTask", "dur": 60000, "args": {}}})", args));
    EXPECT_EQ(capture.records.busy_slices.at(0).frame, frame) << args;
    // A usable frame is recorded twice: on the slice and as activity on its thread.
    EXPECT_EQ(capture.records.frame_activity.size(), frame ? 1U : 0U) << args;
  }
}

// Each field is looked up separately. The first timer takes its id from data but its timeout from
// the arguments; in the second, the null in data hides the timeout of 5. Numeric ids become text,
// and a singleShot of 0 is not taken for false.
TEST(EventIntake, ReadsTimerFieldsFromDataBeforeArgs) {
  const TraceCapture capture = read_events(R"(
      {"name": "TimerInstall", "args": {"timeout": 0, "timerId": 1, "data": {"timerId": 7, "singleShot": true}}},
      {"name": "TimerRemove", "args": {"timeout": 5, "timerId": "t", "data": {"timeout": null, "singleShot": 0}}})");

  EXPECT_THAT(capture.records.timer_events,
              ElementsAre(TimerEvent{.timer_id = "7", .timeout_ms = 0, .single_shot = true},
                          TimerEvent{.kind = TimerEventKind::Remove, .timer_id = "t"}));
}

TEST(EventIntake, StopsAtTheCapOfAMessageAndIgnoresLaterOnes) {
  const auto task = parsed(R"({"name": "RunTask", "dur": 50000})");
  TraceCapture capture;
  read_tracing_event(capture, "Tracing.dataCollected", chunk(json::Array(25'001, task)));
  read_tracing_event(capture, "Tracing.dataCollected", chunk(json::Array(1, task)));

  EXPECT_THAT(capture.failures, ElementsAre(ProjectionOverflow));
  EXPECT_EQ(capture.records.size(), 25'000U);
}

// Two limits of 100,000 apply. Paint leaves no record, but four chunks of 25,000 use up the
// events. A TimerFire with a frame leaves two records, the timer and the activity, so two chunks
// already use up the records.
TEST(EventIntake, CapsTheEventsAndTheRecordsOfACapture) {
  const struct {
    std::string event;
    int chunks_that_fit;
    std::size_t records;
  } cases[] = {
      {R"({"name": "Paint"})", 4, 0},
      {R"({"name": "TimerFire", "args": {"frame": "F"}})", 2, 100'000},
  };
  for (const auto& [event, chunks_that_fit, records] : cases) {
    SCOPED_TRACE(event);
    const auto full = chunk(json::Array(25'000, parsed(event)));
    TraceCapture capture;
    for (int i = 0; i < chunks_that_fit; ++i) read_tracing_event(capture, "Tracing.dataCollected", full);
    EXPECT_THAT(capture.failures, IsEmpty());

    read_tracing_event(capture, "Tracing.dataCollected", chunk(json::Array(1, parsed(event))));
    EXPECT_THAT(capture.failures, ElementsAre(ProjectionOverflow));
    EXPECT_EQ(capture.records.size(), records);
  }
}

}  // namespace
}  // namespace galvertine::trace_broker
