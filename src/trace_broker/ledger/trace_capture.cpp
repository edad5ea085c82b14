/*
 * Merges a capture's timer events and busy slices into one list sorted by time, after giving
 * slices without a frame one where the activity on their thread allows it. Spans are grouped by
 * thread and sorted by start, then end, and both the overlap test and the frame search rely on
 * that order. The timelines hold pointers into the vectors of the records, so a frame written
 * through them is the one moved out by the merge.
 */
#include "trace_broker/ledger/trace_capture.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <utility>

namespace galvertine::trace_broker {
namespace {

using Timeline = std::vector<ThreadSpan*>;

std::uint64_t end_us(const ThreadSpan& span) {
  // Stops at the largest value instead of wrapping: a start of max - 5 with a duration of 10 ends
  // at max.
  return span.ts_us + std::min(span.dur_us, std::numeric_limits<std::uint64_t>::max() - span.ts_us);
}

std::map<TraceThread, Timeline> timelines_by_thread(std::vector<ThreadSpan>& spans) {
  std::map<TraceThread, Timeline> timelines;
  for (ThreadSpan& span : spans) {
    if (span.thread) timelines[*span.thread].push_back(&span);
  }
  for (auto& [thread, timeline] : timelines) {
    std::ranges::stable_sort(timeline, {},
                             [](const ThreadSpan* span) { return std::pair(span->ts_us, end_us(*span)); });
  }
  return timelines;
}

bool has_overlap(const Timeline& slices) {
  const auto overlap = [](const ThreadSpan* first, const ThreadSpan* next) { return next->ts_us < end_us(*first); };
  // Comparing neighbours is enough because the starts are sorted. Slices that only touch, such as
  // 0-50 and 50-90, do not overlap.
  return std::ranges::adjacent_find(slices, overlap) != slices.end();
}

// The one frame that was active wholly inside the slice, if there is exactly one.
std::optional<std::string> sole_frame_within(const ThreadSpan& slice, const Timeline& activity) {
  const ThreadSpan* found = nullptr;
  auto record = std::ranges::lower_bound(activity, slice.ts_us, {}, &ThreadSpan::ts_us);
  for (; record != activity.end() && (*record)->ts_us < end_us(slice); ++record) {
    // For a slice of 100-200, activity at 150-210 is passed over and does not count as ambiguity,
    // while 150-200 counts.
    if (end_us(**record) > end_us(slice)) continue;
    if (found && found->frame != (*record)->frame) return std::nullopt;
    found = *record;
  }
  return found ? found->frame : std::nullopt;
}

void attribute_frames(TraceRecords& records) {
  auto activity = timelines_by_thread(records.frame_activity);
  for (const auto& [thread, slices] : timelines_by_thread(records.busy_slices)) {
    if (has_overlap(slices)) continue;
    for (ThreadSpan* slice : slices) {
      // A thread without activity gets an empty timeline here, which yields no frame.
      if (!slice->frame) slice->frame = sole_frame_within(*slice, activity[thread]);
    }
  }
}

}  // namespace

std::vector<ProjectedTraceEvent> project_events(TraceRecords records) {
  attribute_frames(records);

  std::vector<ProjectedTraceEvent> events;
  events.reserve(records.timer_events.size() + records.busy_slices.size());
  std::ranges::move(records.timer_events, std::back_inserter(events));
  for (ThreadSpan& slice : records.busy_slices) {
    events.emplace_back(TaskSlice{.frame = std::move(slice.frame), .ts_us = slice.ts_us, .dur_us = slice.dur_us});
  }
  // The sort is stable, so at equal times timer events stay ahead of slices, having been appended
  // first.
  std::ranges::stable_sort(events, {}, event_time_us);
  return events;
}

}  // namespace galvertine::trace_broker
