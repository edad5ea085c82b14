// Numbers the events that reach change logs, in order of arrival and across the whole process. Reading it at some
// moment, such as just before a click is sent, divides those events into earlier and later ones.
#pragma once

#include <cstdint>

namespace galvertine::event_router {

class EventSequence {
 public:
  // The number of the latest event; 0 before the first.
  std::uint64_t current() const { return current_; }
  std::uint64_t next() { return ++current_; }

 private:
  std::uint64_t current_ = 0;
};

}  // namespace galvertine::event_router
