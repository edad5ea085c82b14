// The thread that keeps the log directory within its limits, and the handle by which others that write there reach it.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/result.h"
#include "base/time.h"
#include "logging/files/sweep.h"

namespace galvertine::logging {

// When to sweep: hourly, and on request at most once a minute. Requests that wait collapse into one.
class SweepSchedule {
 public:
  explicit SweepSchedule(base::Instant start);

  void request() { requested_ = true; }
  base::Instant next_due() const;
  // Whether a sweep is due; if so, it counts as done.
  bool take_due(base::Instant now);

 private:
  base::Instant next_periodic_;
  base::Instant earliest_requested_;
  bool requested_ = false;
};

class RetentionHandle {
 public:
  RetentionHandle(std::filesystem::path directory, RetentionLimits limits);
  ~RetentionHandle();

  const std::filesystem::path& directory() const { return directory_; }

  // Call after adding a file to the directory. Safe on any thread, and does not wait for the sweep.
  void request_sweep();

  // Without the worker, requests have no effect.
  Result<void, std::error_code> start_worker();

 private:
  void run_retention_worker();
  bool wait_until_due();

  const std::filesystem::path directory_;
  const RetentionLimits limits_;

  std::mutex mutex_;
  std::condition_variable changed_;
  SweepSchedule schedule_;
  bool stopping_ = false;

  std::thread worker_;
};

}  // namespace galvertine::logging
