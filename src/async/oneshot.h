// One value from one sender to one receiver, who can tell "sent" from "the sender is gone".
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "async/flag.h"
#include "async/task.h"

namespace galvertine::async {

namespace detail {
template <class T>
struct OneshotState {
  std::optional<T> value;
  Flag settled;
};
}  // namespace detail

template <class T = std::monostate>
class OneshotSender {
 public:
  OneshotSender() = default;
  explicit OneshotSender(std::weak_ptr<detail::OneshotState<T>> state) : state_(std::move(state)) {}
  OneshotSender(OneshotSender&&) noexcept = default;
  OneshotSender& operator=(OneshotSender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~OneshotSender() {
    if (const auto state = state_.lock()) state->settled.set();
  }

  // False once a value has been sent or the receiver is gone.
  bool is_open() const { return !state_.expired(); }

  // False, and the value is dropped, when the sender was not open.
  bool send(T value = {}) {
    const auto state = std::exchange(state_, {}).lock();
    if (!state) return false;
    state->value.emplace(std::move(value));
    state->settled.set();
    return true;
  }

 private:
  std::weak_ptr<detail::OneshotState<T>> state_;
};

template <class T = std::monostate>
class OneshotReceiver {
 public:
  explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> state) : state_(std::move(state)) {}
  OneshotReceiver(OneshotReceiver&&) noexcept = default;
  OneshotReceiver& operator=(OneshotReceiver&&) noexcept = default;

  // Whether receive() would answer without waiting.
  bool is_ready() const { return state_->settled.is_set(); }

  // Takes the value, if it has come.
  std::optional<T> try_receive() { return std::exchange(state_->value, std::nullopt); }

  // The value, or nothing when the sender went without sending. An abandoned wait loses nothing and can be repeated.
  Task<std::optional<T>> receive() { return wait(state_); }

 private:
  static Task<std::optional<T>> wait(std::shared_ptr<detail::OneshotState<T>> state) {
    co_await state->settled.wait();
    co_return std::exchange(state->value, std::nullopt);
  }

  std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T = std::monostate>
struct Oneshot {
  OneshotSender<T> sender;
  OneshotReceiver<T> receiver;
};

template <class T = std::monostate>
Oneshot<T> make_oneshot() {
  const auto state = std::make_shared<detail::OneshotState<T>>();
  return {OneshotSender<T>(state), OneshotReceiver<T>(state)};
}

}  // namespace galvertine::async
