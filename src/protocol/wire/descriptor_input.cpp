#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "async/flag.h"
#include "async/loop.h"
#include "protocol/wire/transport.h"

namespace galvertine::protocol {
namespace {

// How far the thread may get ahead of the loop. A burst of events then crosses in batches, not with a wake-up each.
constexpr std::size_t kReadAheadBytes = 256 * 1024;

using Messages = std::deque<RpcResult<IncomingMessage>>;

// Where the thread leaves messages for the loop.
class Mailbox {
 public:
  explicit Mailbox(std::function<void()> announce) : announce_(std::move(announce)) {}

  // Returns once there is room for more. False when nobody will take more.
  bool put(RpcResult<IncomingMessage> message, std::size_t size) {
    std::unique_lock lock(mutex_);
    if (messages_.empty()) announce_();
    messages_.push_back(std::move(message));
    bytes_ += size;
    changed_.wait(lock, [&] { return abandoned_ || bytes_ < kReadAheadBytes; });
    return !abandoned_;
  }

  Messages take_all() {
    const std::lock_guard lock(mutex_);
    bytes_ = 0;
    changed_.notify_one();
    return std::exchange(messages_, {});
  }

  void abandon() {
    const std::lock_guard lock(mutex_);
    abandoned_ = true;
    changed_.notify_one();
  }

 private:
  std::function<void()> announce_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Messages messages_;
  std::size_t bytes_ = 0;
  bool abandoned_ = false;
};

RpcResult<IncomingMessage> read_message(FrameReader& reader, AnswerForms* forms, std::size_t& size) {
  auto frame = reader.read_frame();
  if (!frame) return fail(RpcError::transport(frame.error().text));
  if (!*frame) return fail(RpcError::closed("transport reached EOF"));
  size = (*frame)->header.size() + (*frame)->attachment.size();
  return decode_message(**std::move(frame), forms);
}

void read_until_failure(base::FileDescriptor descriptor, std::shared_ptr<AnswerForms> forms,
                        std::shared_ptr<Mailbox> mailbox) {
  FrameReader reader([&](std::span<char> buffer) { return base::read_some(descriptor.get(), buffer); });
  while (true) {
    std::size_t size = 0;
    auto message = read_message(reader, forms.get(), size);
    const bool is_last = !message;
    if (!mailbox->put(std::move(message), size) || is_last) return;
  }
}

class DescriptorInput final : public MessageInput {
 public:
  DescriptorInput(base::FileDescriptor descriptor, std::shared_ptr<AnswerForms> forms) {
    const auto notify = [arrival = std::weak_ptr(arrival_)] {
      if (const auto notifier = arrival.lock()) notifier->notify_all();
    };
    mailbox_ = std::make_shared<Mailbox>([loop = async::LoopHandle::current(), notify] { loop.post(notify); });
    std::thread(read_until_failure, std::move(descriptor), std::move(forms), mailbox_).detach();
  }

  ~DescriptorInput() override { mailbox_->abandon(); }

  Task<RpcResult<IncomingMessage>> next() override {
    while (taken_.empty()) {
      taken_ = mailbox_->take_all();
      if (taken_.empty()) co_await arrival_->wait();
    }
    auto message = std::move(taken_.front());
    taken_.pop_front();
    co_return message;
  }

 private:
  std::shared_ptr<async::Notifier> arrival_ = std::make_shared<async::Notifier>();
  std::shared_ptr<Mailbox> mailbox_;
  Messages taken_;
};

}  // namespace

std::unique_ptr<MessageInput> read_messages_from(base::FileDescriptor descriptor, std::shared_ptr<AnswerForms> forms) {
  return std::make_unique<DescriptorInput>(std::move(descriptor), std::move(forms));
}

}  // namespace galvertine::protocol
