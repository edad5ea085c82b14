/*
 * Reads the system's clocks, or in their place values that a ManualClock shares with every thread,
 * and converts between durations, milliseconds and text. One flag decides at each reading which
 * source answers.
 */
#include "base/time.h"

#include <time.h>

#include <atomic>

#include <fmt/format.h>

#include "base/numbers.h"

namespace galvertine::base {
namespace {

constexpr std::uint64_t kNanosPerMilli = 1'000'000;

// What a ManualClock shows. The wall clock keeps its distance from the monotonic one.
std::atomic<bool> manual = false;
std::atomic<Instant> manual_now;
std::atomic<Duration> manual_wall_offset;

}  // namespace

Instant now() {
  return manual ? manual_now.load() : std::chrono::steady_clock::now();
}

WallTime wall_now() {
  if (!manual) return std::chrono::system_clock::now();
  const Instant shifted = saturating_add(manual_now.load(), manual_wall_offset.load());
  return WallTime(std::chrono::duration_cast<WallTime::duration>(shifted.time_since_epoch()));
}

std::uint64_t unix_millis(WallTime time) {
  return to_millis(time.time_since_epoch());
}

std::string format_rfc3339(WallTime time, int fraction_digits) {
  // Rounds down, not towards zero, so a time before 1970 keeps a positive fraction: -0.25 s
  // becomes second -1 and ".750000".
  const auto whole = std::chrono::floor<std::chrono::seconds>(time);
  const time_t seconds = whole.time_since_epoch().count();
  tm utc{};
  ::gmtime_r(&seconds, &utc);
  const std::string micros = fmt::format(".{:06}", std::chrono::floor<std::chrono::microseconds>(time - whole).count());
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                     utc.tm_hour, utc.tm_min, utc.tm_sec,
                     fraction_digits > 0 ? micros.substr(0, 1 + fraction_digits) : "");
}

Duration from_millis(std::uint64_t milliseconds) {
  // Saturates twice: the product in 64 unsigned bits, then its fit into the signed count.
  return Duration(saturating_cast<Duration::rep>(saturating_mul(milliseconds, kNanosPerMilli)));
}

Duration from_seconds(double seconds) {
  return std::max(Duration(saturating_cast<Duration::rep>(std::round(seconds * 1e9))), Duration::zero());
}

std::uint64_t to_millis(Duration duration) {
  // The cast comes first, so that a negative count becomes zero before the division.
  return saturating_cast<std::uint64_t>(duration.count()) / kNanosPerMilli;
}

Instant saturating_add(Instant instant, Duration duration) {
  return Instant(Duration(saturating_add(instant.time_since_epoch().count(), duration.count())));
}

ManualClock::ManualClock() {
  manual_now = now();
  manual_wall_offset = wall_now().time_since_epoch() - manual_now.load().time_since_epoch();
  // Set last: until then now() and wall_now() above answer from the clocks in use, whose distance
  // must be measured.
  manual = true;
}

ManualClock::~ManualClock() {
  manual = false;
}

void ManualClock::advance_to(Instant instant) {
  // An earlier instant leaves the clock where it is.
  manual_now = std::max(instant, manual_now.load());
}

}  // namespace galvertine::base
