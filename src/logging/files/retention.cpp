#include "logging/files/retention.h"

#include <algorithm>

#include "logging/files/platform.h"
#include "logging/level.h"

namespace galvertine::logging {
namespace {

constexpr base::Duration kPeriodicInterval = 1h;
constexpr base::Duration kMinimumInterval = 60s;

}  // namespace

SweepSchedule::SweepSchedule(base::Instant start)
    : next_periodic_(start + kPeriodicInterval), earliest_requested_(start) {}

base::Instant SweepSchedule::next_due() const {
  return requested_ ? std::min(earliest_requested_, next_periodic_) : next_periodic_;
}

bool SweepSchedule::take_due(base::Instant now) {
  if (now < next_due()) return false;
  if (now >= next_periodic_) next_periodic_ = now + kPeriodicInterval;
  earliest_requested_ = now + kMinimumInterval;
  requested_ = false;
  return true;
}

RetentionHandle::RetentionHandle(std::filesystem::path directory, RetentionLimits limits)
    : directory_(std::move(directory)), limits_(limits), schedule_(base::now()) {}

RetentionHandle::~RetentionHandle() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_one();
  if (worker_.joinable()) worker_.join();
}

void RetentionHandle::request_sweep() {
  const std::lock_guard lock(mutex_);
  schedule_.request();
  changed_.notify_one();
}

Result<void, std::error_code> RetentionHandle::start_worker() {
  try {
    worker_ = std::thread(&RetentionHandle::run_retention_worker, this);
    return {};
  } catch (const std::system_error& error) {
    return fail(error.code());
  }
}

void RetentionHandle::run_retention_worker() {
  name_this_thread("galvertine-retention");
  while (wait_until_due()) {
    if (current_level() != LogLevel::Off) log_retention_sweep(directory_, limits_);
  }
}

// False when the worker is to stop instead.
bool RetentionHandle::wait_until_due() {
  std::unique_lock lock(mutex_);
  while (!stopping_ && !schedule_.take_due(base::now())) {
    changed_.wait_for(lock, base::remaining_until(schedule_.next_due()));
  }
  return !stopping_;
}

}  // namespace galvertine::logging
