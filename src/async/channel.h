// A bounded first-in first-out queue between tasks. It must outlive its waits; share it through a shared_ptr.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

#include "async/flag.h"
#include "async/semaphore.h"
#include "async/task.h"

namespace galvertine::async {

enum class SendStatus { Sent, Full, Closed };

template <class T>
class Channel {
 public:
  explicit Channel(std::size_t capacity) : capacity_(capacity) {}

  std::size_t size() const { return items_.size(); }
  std::size_t free_count() const { return capacity_ - items_.size(); }
  bool is_closed() const { return closed_; }

  // Nothing more can be sent; what is queued can still be received.
  void close() {
    closed_ = true;
    changed_.notify_all();
  }

  // The item is left untouched unless it was sent.
  SendStatus try_send(T&& item) {
    if (closed_) return SendStatus::Closed;
    if (free_count() == 0) return SendStatus::Full;
    items_.push_back(std::move(item));
    changed_.notify_all();
    return SendStatus::Sent;
  }

  // Waits for room, behind earlier senders. False when the channel is closed.
  Task<bool> send(T item) {
    const Permit turn = co_await senders_.acquire();
    while (!closed_ && free_count() == 0) co_await changed_.wait();
    co_return try_send(std::move(item)) == SendStatus::Sent;
  }

  std::optional<T> try_receive() {
    if (items_.empty()) return std::nullopt;
    std::optional<T> item(std::in_place, std::move(items_.front()));
    items_.pop_front();
    changed_.notify_all();
    return item;
  }

  // Nothing once the channel is closed and drained. An abandoned wait takes no item.
  Task<std::optional<T>> receive() {
    while (!closed_ && items_.empty()) co_await changed_.wait();
    co_return try_receive();
  }

 private:
  std::size_t capacity_;
  std::deque<T> items_;
  bool closed_ = false;
  Notifier changed_;
  Mutex senders_;
};

}  // namespace galvertine::async
