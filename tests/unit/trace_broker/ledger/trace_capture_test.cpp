/*
 * Checks how the raw records of a capture become one list of events in time order, and when a
 * slice without a frame may take one from activity on its thread.
 */
#include "trace_broker/ledger/trace_capture.h"

#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "trace_broker/trace_events.h"

namespace galvertine::trace_broker {
namespace {

// All on one thread, since only activity of the same thread counts.
ThreadSpan span(std::uint64_t ts_us, std::uint64_t dur_us, std::optional<std::string> frame = std::nullopt) {
  return {.thread = TraceThread{1, 1}, .frame = std::move(frame), .ts_us = ts_us, .dur_us = dur_us};
}

// Ends are exclusive, so slices at 0 to 100 and 100 to 200 do not overlap. An overlap costs even
// the distant slice at 500 its frame. Activity must lie wholly inside: for a slice from 10 to 110,
// both 9 to 14 and 100 to 111 are ignored, which leaves A. An end beyond the largest number is
// clamped rather than wrapped around.
TEST(ProjectEvents, GivesASliceTheOnlyFrameThatWasActiveInsideIt) {
  constexpr auto kForever = std::numeric_limits<std::uint64_t>::max();
  const struct {
    std::string name;
    std::vector<ThreadSpan> slices;
    std::vector<ThreadSpan> activity;
    std::vector<std::string> frames;
  } cases[] = {
      {"adjacent slices", {span(100, 100), span(0, 100)}, {span(100, 5, "B"), span(90, 10, "A")}, {"A", "B"}},
      {"one overlap spoils the thread",
       {span(0, 100), span(50, 100), span(500, 100)},
       {span(10, 5, "A"), span(510, 5, "A")},
       {"", "", ""}},
      {"activity across an edge", {span(10, 100)}, {span(9, 5, "B"), span(20, 5, "A"), span(100, 11, "B")}, {"A"}},
      {"two frames", {span(0, 100)}, {span(10, 10, "A"), span(30, 10, "B"), span(50, 10, "A")}, {""}},
      {"a frame of its own", {span(0, 100, "own")}, {span(10, 10, "A")}, {"own"}},
      {"another thread", {span(0, 100)}, {{.thread = TraceThread{1, 2}, .frame = "A", .ts_us = 10}}, {""}},
      {"no thread", {{.dur_us = 100}}, {{.frame = "A", .ts_us = 10}}, {""}},
      {"an end that does not fit", {span(10, kForever)}, {span(20, 10, "A")}, {"A"}},
  };
  for (const auto& [name, slices, activity, expected] : cases) {
    std::vector<std::string> frames;
    for (const auto& event : project_events({.busy_slices = slices, .frame_activity = activity})) {
      frames.push_back(event_frame(event).value_or(""));
    }
    EXPECT_EQ(frames, expected) << name;
  }
}

// At time 5 the timer precedes the slice, although the records list them the other way round.
TEST(ProjectEvents, OrdersByTimeWithTimersFirstOnATie) {
  const TimerEvent tied{.ts_us = 5};
  const TimerEvent late{.ts_us = 9};
  EXPECT_EQ(project_events({.busy_slices = {span(5, 1)}, .timer_events = {late, tied}}),
            (std::vector<ProjectedTraceEvent>{tied, slice(std::nullopt, 5, 1), late}));
}

}  // namespace
}  // namespace galvertine::trace_broker
