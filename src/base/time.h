// The clocks, and time arithmetic that saturates: peers may name any number of milliseconds or seconds.
//
// Read the time only through now() and wall_now(), so that tests can replace it.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace galvertine::base {

using Duration = std::chrono::nanoseconds;
using Instant = std::chrono::time_point<std::chrono::steady_clock, Duration>;
using WallTime = std::chrono::system_clock::time_point;

// The instant by which something must end; empty when there is none.
using Deadline = std::optional<Instant>;

Instant now();
WallTime wall_now();
std::uint64_t unix_millis(WallTime time = wall_now());

// RFC 3339 in UTC with the given number of fraction digits (0 to 6): "2024-03-09T16:00:00.250Z".
std::string format_rfc3339(WallTime time, int fraction_digits);

// What is too long to represent becomes Duration::max(); what is negative or NaN becomes zero.
Duration from_millis(std::uint64_t milliseconds);
Duration from_seconds(double seconds);

// Whole milliseconds, rounded down; zero for a negative duration.
std::uint64_t to_millis(Duration duration);

Instant saturating_add(Instant instant, Duration duration);

// `at + wait`, or `at` itself when that instant lies beyond the clock's range (a saturated wait counts as such): for a
// rule that takes an instant the clock cannot hold as one that has already come.
inline Instant later_or_now(Instant at, Duration wait) {
  return wait == Duration::max() || Instant::max() - at < wait ? at : at + wait;
}

inline Instant from_now(Duration duration) {
  return saturating_add(now(), duration);
}

// Neither is ever negative.
inline Duration elapsed_since(Instant start, Instant at = now()) {
  return at > start ? at - start : Duration::zero();
}
inline Duration remaining_until(Instant end, Instant at = now()) {
  return elapsed_since(at, end);
}

inline bool has_passed(Deadline deadline, Instant at = now()) {
  return deadline && at >= *deadline;
}

inline Instant earlier(Instant instant, Deadline deadline) {
  return deadline ? std::min(instant, *deadline) : instant;
}

// While one exists, both clocks stand still in every thread, except when it moves them.
class ManualClock {
 public:
  ManualClock();
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;
  ~ManualClock();

  // Never moves backwards.
  void advance_to(Instant instant);
  void advance(Duration duration) { advance_to(from_now(duration)); }
};

}  // namespace galvertine::base

namespace galvertine {
using namespace std::chrono_literals;
}  // namespace galvertine
