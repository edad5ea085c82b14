#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "async/loop.h"
#include "async/oneshot.h"
#include "protocol/wire/transport.h"

namespace galvertine::protocol {
namespace {

using Outcome = TransportResult<void>;

struct WriteJob {
  std::vector<TransportFrame> frames;
  // Belongs to the loop, and is only ever locked there.
  std::weak_ptr<async::OneshotSender<Outcome>> done;
};

// Where the loop leaves the thread's next job.
class JobSlot {
 public:
  void put(WriteJob job) {
    const std::lock_guard lock(mutex_);
    job_ = std::move(job);
    changed_.notify_one();
  }

  void close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_one();
  }

  // Nothing once the slot is closed.
  std::optional<WriteJob> take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return job_ || closed_; });
    return std::exchange(job_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<WriteJob> job_;
  bool closed_ = false;
};

Outcome write_frames(int descriptor, const std::vector<TransportFrame>& frames) {
  for (const TransportFrame& frame : frames) TRY(write_frame(descriptor, frame));
  return {};
}

void serve_jobs(base::FileDescriptor descriptor, std::shared_ptr<JobSlot> slot, async::LoopHandle loop) {
  while (const auto job = slot->take()) {
    loop.post([done = job->done, outcome = write_frames(descriptor.get(), job->frames)] {
      if (const auto sender = done.lock()) sender->send(outcome);
    });
  }
}

class DescriptorOutput final : public FrameOutput {
 public:
  explicit DescriptorOutput(base::FileDescriptor descriptor) {
    std::thread(serve_jobs, std::move(descriptor), slot_, async::LoopHandle::current()).detach();
  }

  ~DescriptorOutput() override { slot_->close(); }

  Task<Outcome> write(std::vector<TransportFrame> frames) override {
    auto [sender, receiver] = async::make_oneshot<Outcome>();
    const auto done = std::make_shared<async::OneshotSender<Outcome>>(std::move(sender));
    const async::ExternalWork writing;
    slot_->put({std::move(frames), done});
    co_return *co_await receiver.receive();
  }

 private:
  std::shared_ptr<JobSlot> slot_ = std::make_shared<JobSlot>();
};

}  // namespace

std::unique_ptr<FrameOutput> write_frames_to(base::FileDescriptor descriptor) {
  return std::make_unique<DescriptorOutput>(std::move(descriptor));
}

}  // namespace galvertine::protocol
