// Threads that a parse may hand parts of its text to, as the runtime's pool takes them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "json/parse.h"

namespace galvertine::testing {

class SpareThreads final : public json::SpareThreads {
 public:
  explicit SpareThreads(std::size_t count) {
    for (std::size_t index = 0; index < count; ++index) threads_.emplace_back([this] { serve(); });
  }
  // Runs the jobs left first, as the pool does before the loop ends.
  ~SpareThreads() override {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  SpareThreads(const SpareThreads&) = delete;
  SpareThreads& operator=(const SpareThreads&) = delete;

  void run(std::function<void()> job) override {
    {
      const std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
      ++handed_over_;
    }
    changed_.notify_one();
  }

  std::size_t handed_over() const {
    const std::lock_guard lock(mutex_);
    return handed_over_;
  }

 private:
  void serve() {
    while (true) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  std::size_t handed_over_ = 0;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace galvertine::testing
