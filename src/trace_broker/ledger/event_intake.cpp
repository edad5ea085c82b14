/*
 * Turns Tracing notifications into typed records on a capture. The entry point picks a reader by
 * method name; the one for collected data walks the events, and each event passes through a common
 * span reader before it is filed as frame activity, a busy slice or a timer event. Problems are
 * added to the capture's failure set instead of being returned, so reading goes on wherever it
 * can. Counters on the capture carry the bounds across messages.
 */
#include "trace_broker/ledger/event_intake.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json/writer.h"

namespace galvertine::trace_broker {
namespace {

constexpr double kMinBusySliceUs = 50'000;
constexpr double kFullBufferFraction = 0.999;

std::optional<std::string> read_id(json::View field) {
  const auto text = field.string();
  // The length is checked first, so an oversized id is never copied. It then counts as absent.
  return text && text->size() <= kMaxIdBytes ? field.owned_string() : std::nullopt;
}

json::View first_present(json::View preferred, json::View fallback) {
  return preferred.exists() ? preferred : fallback;
}

std::uint64_t round_to_unsigned(double number) {
  constexpr auto kLargest = std::numeric_limits<std::uint64_t>::max();
  if (!std::isfinite(number) || number <= 0) return 0;
  // As a double, kLargest rounds up to 2^64, so this comparison catches every number that the cast
  // could not represent. Halves round up: 2.5 becomes 3.
  return number >= static_cast<double>(kLargest) ? kLargest : static_cast<std::uint64_t>(std::round(number));
}

std::optional<std::string> read_frame(json::View args) {
  // The first holder with a usable id wins. Within one holder, a present but unusable "frame"
  // hides "frameId", and the search moves on to the next holder.
  for (const json::View holder : {args, args["data"], args["beginData"]}) {
    if (auto id = read_id(first_present(holder["frame"], holder["frameId"]))) return id;
  }
  return std::nullopt;
}

ThreadSpan read_span(json::View event, json::View args) {
  // A thread needs both numbers; with either one missing the span has no thread. A missing time or
  // duration, by contrast, reads as 0.
  const auto pid = event["pid"].int64();
  const auto tid = event["tid"].int64();
  return {
      .thread = pid && tid ? std::optional(TraceThread{*pid, *tid}) : std::nullopt,
      .frame = read_frame(args),
      .ts_us = round_to_unsigned(event["ts"].number().value_or(0)),
      .dur_us = round_to_unsigned(event["dur"].number().value_or(0)),
  };
}

TimerEvent read_timer(TimerEventKind kind, ThreadSpan span, json::View args) {
  const auto field = [args](std::string_view key) { return first_present(args["data"][key], args[key]); };
  const json::View id = field("timerId");
  const auto timeout = field("timeout").number();
  // A numeric timer id is kept as its JSON text, so 7 and "7" name the same timer. A missing
  // timeout stays absent, which keeps it distinct from a timeout of 0.
  return {
      .kind = kind,
      .thread = span.thread,
      .timer_id = id.number() ? json::to_string(*id.get()) : read_id(id),
      .frame = std::move(span.frame),
      .ts_us = span.ts_us,
      .timeout_ms = timeout ? std::optional(round_to_unsigned(*timeout)) : std::nullopt,
      .single_shot = field("singleShot").boolean(),
  };
}

std::optional<TimerEventKind> timer_kind(std::string_view name) {
  for (const auto kind : {TimerEventKind::Install, TimerEventKind::Fire, TimerEventKind::Remove}) {
    if (name == to_string(kind)) return kind;
  }
  return std::nullopt;
}

bool is_busy_task(std::string_view name, json::View event) {
  // A missing duration is an empty optional, which compares less than any number, so such an event
  // is not busy. A slice of exactly 50,000 µs is.
  return (name == "RunTask" || name == "ThreadControllerImpl::RunTask") && event["dur"].number() >= kMinBusySliceUs;
}

template <typename Record>
void keep(TraceCapture& capture, std::vector<Record>& list, Record record) {
  // The bound covers all of the capture's records together, not each list by itself.
  if (capture.records.size() < kMaxRecordsPerCapture) {
    list.push_back(std::move(record));
  } else {
    capture.failures.insert(TraceFailure::ProjectionOverflow);
  }
}

void read_trace_event(TraceCapture& capture, json::View event) {
  const auto name = event["name"].string();
  if (!name) return;

  const json::View args = event["args"];
  ThreadSpan span = read_span(event, args);
  // The span is copied here because it may be moved from below. An event that names a frame can
  // therefore yield two records, one for the frame's activity and one for the task or timer.
  if (span.frame) keep(capture, capture.records.frame_activity, span);

  if (is_busy_task(*name, event)) {
    keep(capture, capture.records.busy_slices, std::move(span));
  } else if (const auto kind = timer_kind(*name)) {
    keep(capture, capture.records.timer_events, read_timer(*kind, std::move(span), args));
  }
}

void read_data_collected(TraceCapture& capture, json::View params) {
  // After an overflow the remaining data messages are skipped unread, but buffer usage and
  // completion are still taken in.
  if (capture.failures.contains(TraceFailure::ProjectionOverflow)) return;

  const json::View events = params["value"];
  if (!events.array()) {
    capture.failures.insert(TraceFailure::MalformedEvent);
    return;
  }
  std::size_t examined_in_message = 0;
  for (const json::View event : events.elements()) {
    // Both counts are tested before they grow, so a message of exactly 25,000 events is read in
    // full and only one more event overflows. The capture's count runs on between messages: four
    // full ones use up its 100,000. Entries that are not objects count too.
    if (examined_in_message == kMaxEventsPerMessage || capture.examined_events == kMaxEventsPerCapture) {
      capture.failures.insert(TraceFailure::ProjectionOverflow);
      return;
    }
    ++examined_in_message;
    ++capture.examined_events;
    if (event.object()) {
      read_trace_event(capture, event);
    } else {
      capture.failures.insert(TraceFailure::MalformedEvent);
    }
  }
}

void read_buffer_usage(TraceCapture& capture, json::View params) {
  if (!params.object()) capture.failures.insert(TraceFailure::MalformedEvent);

  auto fullness = params["percentFull"].number();
  if (!fullness) fullness = params["value"].number();
  // If neither field holds a number, the empty optional compares as less and no overflow is
  // reported.
  if (fullness >= kFullBufferFraction) capture.failures.insert(TraceFailure::BufferOverflow);
}

void read_tracing_complete(TraceCapture& capture, json::View params) {
  if (!params.object()) capture.failures.insert(TraceFailure::MalformedEvent);
  if (params["dataLossOccurred"].is_true()) capture.failures.insert(TraceFailure::DataLoss);
  // Set even when the parameters are malformed, so a bad message still ends the capture, with its
  // failure noted.
  capture.phase = TraceCapture::Phase::Completed;
}

}  // namespace

void read_tracing_event(TraceCapture& capture, std::string_view method, json::View args) {
  const json::View params = args[0];
  if (method == "Tracing.dataCollected") {
    read_data_collected(capture, params);
  } else if (method == "Tracing.bufferUsage") {
    read_buffer_usage(capture, params);
  } else if (method == "Tracing.tracingComplete") {
    read_tracing_complete(capture, params);
  } else {
    capture.failures.insert(TraceFailure::MalformedEvent);
  }
}

}  // namespace galvertine::trace_broker
