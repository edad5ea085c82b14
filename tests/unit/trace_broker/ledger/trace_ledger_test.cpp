/*
 * Checks the ledger as a whole, from recorded ownership and an open capture to the inbox of each
 * context. Closing a capture plans a transition and applies it, which routes the events by the
 * owner of their frame. An event whose owner is unknown goes to all contexts that were there when
 * the capture opened, and a failure of the capture reaches them too.
 */
#include "trace_broker/ledger/trace_ledger.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/overloaded.h"
#include "json/parse.h"
#include "support/files.h"
#include "trace_broker/ledger/event_intake.h"
#include "trace_broker/trace_events.h"

namespace galvertine::trace_broker {
namespace {

using enum TraceFailure;
using ::testing::ElementsAre;

class Ledger : public ::testing::Test {
 protected:
  // Both contexts exist before any capture opens, which they need in order to receive its data.
  Ledger() {
    EXPECT_EQ(ledger.inboxes().add("a"), std::nullopt);
    EXPECT_EQ(ledger.inboxes().add("b"), std::nullopt);
  }

  void open_capture() { ASSERT_TRUE(ledger.open_capture()); }
  void close_capture() { ledger.apply_trace_transition(ledger.plan_trace_transition()); }
  // Writes past the message reader into the open capture. Without a thread, the slice cannot get a
  // frame from activity.
  void add_slice(std::optional<std::string> frame) {
    ledger.capture()->records.busy_slices.push_back({.frame = std::move(frame), .dur_us = 50'000});
  }
  TraceBatch drain(const std::string& key) { return ledger.inboxes().drain(key); }

  TraceLedger ledger;
};

// Leaves out times and ids that vary between recordings. value() throws if a timer has no id or
// repetition flag, so a gap in attribution fails the test.
std::vector<std::string> describe(const TraceBatch& batch) {
  const base::Overloaded describe_event{
      [](const TaskSlice& task) { return fmt::format("task {}", task.dur_us >= 120'000 ? "of 120 ms" : "too short"); },
      [](const TimerEvent& timer) {
        return fmt::format("{} {} {}{}", to_string(timer.kind), timer.timer_id.value(),
                           timer.single_shot.value() ? "once" : "repeating",
                           timer.timeout_ms ? fmt::format(" after {} ms", *timer.timeout_ms) : "");
      }};
  std::vector<std::string> lines;
  for (const auto& event : batch.events) lines.push_back(std::visit(describe_event, event));
  return lines;
}

// See fixtures/record.js for what the two pages did. Both number their timers from 1, and the long task names no frame.
TEST_F(Ledger, RoutesARecordedChromiumTraceToTheContextsThatCausedIt) {
  const json::Value file = json::parse(testing::read_fixture("trace_broker/fixtures/two_contexts.json")).value();
  const json::View recording = file;
  ledger.record_frame_owner("s1", recording["busyFrame"].owned_string().value(), "a");
  // In Chrome the target id of a page is also the id of its main frame, so reporting the target is
  // enough to route the frame's events.
  ledger.record_target_owner("s2", recording["waitingFrame"].owned_string().value(), "b");

  open_capture();
  for (const json::View event : recording["events"].elements()) {
    const json::Value args = json::Array(1, event["params"].copy());
    read_tracing_event(*ledger.capture(), event["method"].string().value(), args);
  }
  EXPECT_EQ(ledger.capture()->phase, TraceCapture::Phase::Completed);
  close_capture();

  const TraceBatch busy = drain("a");
  const TraceBatch waiting = drain("b");
  // The task must appear here alone. Had its frame stayed unknown, it would have gone to both
  // contexts.
  EXPECT_THAT(describe(busy), ElementsAre("TimerInstall 1 once after 7 ms", "task of 120 ms", "TimerFire 1 once"));
  EXPECT_THAT(describe(waiting),
              ElementsAre("TimerInstall 1 once after 60000 ms", "TimerInstall 2 repeating after 20 ms",
                          "TimerFire 2 repeating", "TimerRemove 2 repeating"));
  EXPECT_TRUE(busy.complete && waiting.complete);
}

TEST_F(Ledger, WithholdsOnlyTheEventsOfAnotherContext) {
  open_capture();
  ledger.record_frame_owner("s", "short-lived", "a");
  // The frame is gone before the capture closes, yet its slice still goes to "a" alone: an owner
  // seen during the capture counts until the end.
  ledger.registry().release_owner_frame("short-lived");
  add_slice("short-lived");
  add_slice("unowned");
  add_slice(std::nullopt);
  // Added after the capture opened, this context gets none of its events, not even those without
  // an owner.
  ASSERT_EQ(ledger.inboxes().add("late"), std::nullopt);
  close_capture();

  EXPECT_EQ(drain("a"),
            (TraceBatch{.events = {slice("short-lived"), slice("unowned"), slice(std::nullopt)}, .context_key = "a"}));
  EXPECT_EQ(drain("b"), (TraceBatch{.events = {slice("unowned"), slice(std::nullopt)}, .context_key = "b"}));
  EXPECT_EQ(drain("late"), TraceBatch{.context_key = "late"});
}

TEST_F(Ledger, OneContextsFloodDoesNotOverflowAnother) {
  ledger.record_frame_owner("s1", "A", "a");
  ledger.record_frame_owner("s2", "B", "b");
  open_capture();
  // The limit of 512 events holds per inbox and after routing: 513 overflow "a", while "b" is
  // exactly full although the capture holds 1,025.
  for (int i = 0; i < 513; ++i) add_slice("A");
  for (int i = 0; i < 512; ++i) add_slice("B");
  close_capture();

  EXPECT_EQ(drain("a"), TraceBatch::failed("a", InboxOverflow));
  EXPECT_EQ(drain("b").events.size(), 512U);
}

TEST_F(Ledger, OneOwnershipConflictMarksEveryLaterCapture) {
  open_capture();
  ledger.record_frame_owner("s1", "F", "a");
  ledger.record_frame_owner("s2", "F", "b");
  close_capture();
  EXPECT_EQ(drain("a"), TraceBatch::failed("a", MalformedEvent));

  // This capture is empty and has no fault of its own. The failure comes from the registry, where
  // the conflict over F remains.
  open_capture();
  close_capture();
  EXPECT_EQ(drain("a"), TraceBatch::failed("a", MalformedEvent));
}

// With no capture open, the plan still has to reach the contexts: they get a failure instead of an
// empty batch that looks complete.
TEST_F(Ledger, ClosingNothingIsAFailureForEveryContext) {
  close_capture();
  EXPECT_EQ(drain("a"), TraceBatch::failed("a", CompletionChannelClosed));
  EXPECT_EQ(drain("b"), TraceBatch::failed("b", CompletionChannelClosed));
}

}  // namespace
}  // namespace galvertine::trace_broker
