// Failures as values.
//
//   Result<Port, std::string> parse_port(std::string_view text) {
//     if (text.empty()) return fail("port is empty");
//     const auto number = TRY(parse_number(text));
//     ...
//
// An error passes through TRY when it converts implicitly to the caller's error type; map_error() words it otherwise.
#pragma once

#include <expected>
#include <functional>
#include <type_traits>
#include <utility>

namespace galvertine::base {

template <class T, class E>
using Result = std::expected<T, E>;

template <class E>
[[nodiscard]] constexpr std::unexpected<std::decay_t<E>> fail(E&& error) {
  return std::unexpected<std::decay_t<E>>(std::forward<E>(error));
}

// Keeps the value, or passes the error through `convert`.
template <class T, class E, class Convert>
[[nodiscard]] auto map_error(Result<T, E> result, Convert&& convert)
    -> Result<T, std::decay_t<std::invoke_result_t<Convert, E>>> {
  if (!result) return fail(std::invoke(std::forward<Convert>(convert), std::move(result).error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return *std::move(result);
  }
}

}  // namespace galvertine::base

namespace galvertine {
using base::fail;
using base::map_error;
using base::Result;
}  // namespace galvertine

#define GALVERTINE_PROPAGATE(return_keyword, ...)                                                          \
  ({                                                                                                       \
    _Pragma("clang diagnostic push") _Pragma("clang diagnostic ignored \"-Wshadow\"") auto tried_result_ = \
        (__VA_ARGS__);                                                                                     \
    _Pragma("clang diagnostic pop") if (!tried_result_)                                                    \
        return_keyword ::galvertine::fail(std::move(tried_result_).error());                               \
    *std::move(tried_result_);                                                                             \
  })

// Yields the value of a Result, or returns its error from the enclosing function (TRY) or coroutine (CO_TRY).
#define TRY(...) GALVERTINE_PROPAGATE(return, __VA_ARGS__)
#define CO_TRY(...) GALVERTINE_PROPAGATE(co_return, __VA_ARGS__)
