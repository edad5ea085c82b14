/*
 * Draws bytes from the operating system and turns them into a double and, from that, an integer in
 * a closed range, so a replaced source steers both numbers but not the bytes.
 */
#include "base/random.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>
#include <utility>

#include "base/numbers.h"

namespace galvertine::base {
namespace {

// getentropy() refuses a longer request.
constexpr std::size_t kMaxEntropyRequestBytes = 256;

thread_local std::function<double()> replaced_source;

}  // namespace

std::string random_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  for (std::size_t at = 0; at < count; at += kMaxEntropyRequestBytes) {
    if (::getentropy(bytes.data() + at, std::min(count - at, kMaxEntropyRequestBytes)) != 0) {
      throw std::system_error(errno, std::generic_category(), "getentropy");
    }
  }
  return bytes;
}

double random_unit() {
  if (replaced_source) return replaced_source();
  std::uint64_t bits;
  std::memcpy(&bits, random_bytes(sizeof bits).data(), sizeof bits);
  // Keeps 53 bits, as many as a double holds exactly, so the largest result is 1 - 2^-53 and never
  // 1.
  return std::ldexp(static_cast<double>(bits >> 11), -53);
}

std::uint64_t random_between(std::uint64_t low, std::uint64_t high) {
  const double choices = static_cast<double>(high - low) + 1;
  // A wide range may round up as a double; the bound keeps the sum from passing `high`.
  return low + std::min(saturating_cast<std::uint64_t>(random_unit() * choices), high - low);
}

// Guards on one thread must end in reverse order, as each puts back the source it found.
ScopedRandomSource::ScopedRandomSource(std::function<double()> source)
    : previous_(std::exchange(replaced_source, std::move(source))) {}

ScopedRandomSource::~ScopedRandomSource() {
  replaced_source = std::move(previous_);
}

}  // namespace galvertine::base
