// Records the events that are logged while it lives, debug events included.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "logging/level.h"
#include "logging/sink.h"

namespace galvertine::testing {

// Installs itself as the log sink and sets the log level, then undoes both on destruction. Events
// arrive through record() under a mutex, and the accessors work on copies taken under the same
// mutex. Afterwards no sink is installed, whatever was there before.
class LogCapture final : logging::Sink {
 public:
  explicit LogCapture(logging::LogLevel level = logging::LogLevel::Debug) {
    logging::set_log_level(level);
    logging::install_sink(this);
  }
  ~LogCapture() override {
    logging::install_sink(nullptr);
    logging::set_log_level(previous_level_);
  }

  std::vector<logging::Event> events() const {
    const std::lock_guard lock(mutex_);
    return events_;
  }

  std::vector<logging::Event> events(std::string_view message) const {
    std::vector<logging::Event> matching = events();
    // Keeps exact matches only, and erases from the copy, not from the record.
    std::erase_if(matching, [&](const logging::Event& event) { return event.message != message; });
    return matching;
  }

  std::vector<std::string> messages() const {
    std::vector<std::string> all;
    for (const logging::Event& event : events()) all.push_back(event.message);
    return all;
  }

 private:
  void record(const logging::Event& event) override {
    const std::lock_guard lock(mutex_);
    events_.push_back(event);
  }

  // Initialized before the constructor's body runs, so it holds the level from before the capture.
  logging::LogLevel previous_level_ = logging::current_level();
  mutable std::mutex mutex_;
  std::vector<logging::Event> events_;
};

}  // namespace galvertine::testing
