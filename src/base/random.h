// Randomness, from the operating system's entropy source. Safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace galvertine::base {

// Fit for keys and identifiers, and never replaced.
std::string random_bytes(std::size_t count);

// For jitter and the like. Tests can replace these two.
double random_unit();                                                 // in [0, 1)
std::uint64_t random_between(std::uint64_t low, std::uint64_t high);  // both included

// While one exists, random_unit() answers from `source` on this thread.
class ScopedRandomSource {
 public:
  explicit ScopedRandomSource(std::function<double()> source);
  ScopedRandomSource(const ScopedRandomSource&) = delete;
  ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;
  ~ScopedRandomSource();

 private:
  std::function<double()> previous_;
};

}  // namespace galvertine::base
