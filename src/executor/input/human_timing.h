// Input is paced irregularly, as a hand would pace it.
#pragma once

#include <cstdint>

#include "async/timer.h"
#include "base/random.h"

namespace galvertine::executor {

// Both ends are included.
struct MillisecondRange {
  std::uint64_t low;
  std::uint64_t high;

  std::uint64_t draw() const { return base::random_between(low, high); }
};

inline Task<> pause_for(MillisecondRange range) {
  return async::sleep_for(base::from_millis(range.draw()));
}

}  // namespace galvertine::executor
