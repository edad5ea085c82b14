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
// Enough of a large header to find the id at its head.
constexpr std::size_t kHeadBytes = 4096;

using Messages = std::deque<RpcResult<IncomingMessage>>;

// Where the thread leaves messages for the loop.
class Mailbox {
 public:
  explicit Mailbox(std::function<void()> announce) : announce_(std::move(announce)) {}

  // Returns once there is room for more. False when nobody will take more.
  bool put(RpcResult<IncomingMessage> message, std::size_t size) {
    std::unique_lock lock(mutex_);
    if (messages_.empty()) announce_();
    if (!join_last(message)) messages_.push_back(std::move(message));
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
    end_arriving();
  }

  // The frame that the thread reads on after its message was put here: its parse may be waiting for it.
  void set_arriving(std::weak_ptr<ArrivingFrame> frame) {
    const std::lock_guard lock(mutex_);
    arriving_ = std::move(frame);
    if (abandoned_) end_arriving();
  }

 private:
  // Undecoded events that follow each other join one run, so that a burst crosses as a few messages.
  bool join_last(const RpcResult<IncomingMessage>& message) {
    if (messages_.empty() || !message || !messages_.back()) return false;
    const auto* later = std::get_if<UndecodedEvents>(&*message);
    auto* last = std::get_if<UndecodedEvents>(&*messages_.back());
    if (later == nullptr || last == nullptr) return false;
    last->append(*later);
    return true;
  }

  // Nobody waits for the thread, and nothing is left waiting for its frame either.
  void end_arriving() {
    if (const auto frame = arriving_.lock()) frame->fail({"transport closed"});
  }

  std::function<void()> announce_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Messages messages_;
  std::size_t bytes_ = 0;
  bool abandoned_ = false;
  std::weak_ptr<ArrivingFrame> arriving_;
};

RpcError transport_failure(const TransportError& error) {
  return RpcError::transport(error.text);
}

struct ReaderState {
  FrameReader& reader;
  AnswerForms* forms;
  Mailbox& mailbox;
};

// A large answer whose id comes first is handed on as soon as that is known, and its parse reads it as it arrives.
// Answers whether to go on.
bool read_large_frame(const ReaderState& state, FrameHead head) {
  auto& [reader, forms, mailbox] = state;
  const auto frame = std::make_shared<ArrivingFrame>(head);
  if (auto read = reader.read_header_into(*frame, kHeadBytes); !read) {
    mailbox.put(fail(transport_failure(read.error())), 0);
    return false;
  }
  if (auto unread = unread_response_of(frame, forms)) {
    mailbox.set_arriving(frame);
    if (!mailbox.put(*std::move(unread), kHeadBytes)) return false;
    auto rest = reader.read_rest_into(*frame);
    mailbox.set_arriving({});
    if (!rest) mailbox.put(fail(transport_failure(rest.error())), 0);
    return rest.has_value();
  }
  auto rest = reader.read_rest_into(*frame);
  auto whole = rest ? frame->take() : fail(std::move(rest).error());
  if (!whole) {
    mailbox.put(fail(transport_failure(whole.error())), 0);
    return false;
  }
  const std::size_t size = head.header_length + head.attachment_length;
  auto message = decode_message(*std::move(whole), forms);
  const bool is_last = !message;
  return mailbox.put(std::move(message), size) && !is_last;
}

// Answers whether to go on.
bool read_frame_to(const ReaderState& state) {
  auto& [reader, forms, mailbox] = state;
  const auto head = reader.read_head();
  if (!head) return mailbox.put(fail(transport_failure(head.error())), 0), false;
  if (!*head) return mailbox.put(fail(RpcError::closed("transport reached EOF")), 0), false;
  if ((*head)->header_length >= kUnreadAnswerBytes) return read_large_frame(state, **head);

  auto frame = reader.read_rest(**head);
  if (!frame) return mailbox.put(fail(transport_failure(frame.error())), 0), false;
  const std::size_t size = frame->header.size() + frame->attachment.size();
  auto message = decode_message_to_wait(*std::move(frame), forms);
  const bool is_last = !message;
  return mailbox.put(std::move(message), size) && !is_last;
}

void read_until_failure(base::FileDescriptor descriptor, std::shared_ptr<AnswerForms> forms,
                        std::shared_ptr<Mailbox> mailbox) {
  FrameReader reader([&](std::span<char> buffer) { return base::read_some(descriptor.get(), buffer); });
  while (read_frame_to({reader, forms.get(), *mailbox})) {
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

  std::size_t at_hand() const override { return taken_.size(); }

 private:
  std::shared_ptr<async::Notifier> arrival_ = std::make_shared<async::Notifier>();
  std::shared_ptr<Mailbox> mailbox_;
  Messages taken_;
};

}  // namespace

std::unique_ptr<MessageInput> read_messages_from(base::FileDescriptor descriptor, std::shared_ptr<AnswerForms> forms) {
  // The SDK writes a large answer while it does its other work, as much as the pipe takes at each turn.
  base::widen_pipe(descriptor.get());
  return std::make_unique<DescriptorInput>(std::move(descriptor), std::move(forms));
}

}  // namespace galvertine::protocol
