// Arithmetic that saturates instead of overflowing, and numbers to and from text.
#pragma once

#include <charconv>
#include <cmath>
#include <concepts>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace galvertine::base {

// Converts to the nearest value that `To` can hold. Fractions are cut off towards zero, and NaN gives 0.
template <std::integral To, class From>
  requires std::integral<From> || std::floating_point<From>
constexpr To saturating_cast(From value) {
  constexpr To kMin = std::numeric_limits<To>::min();
  constexpr To kMax = std::numeric_limits<To>::max();
  if constexpr (std::floating_point<From>) {
    if (__builtin_isnan(value)) return 0;
    if (value <= static_cast<From>(kMin)) return kMin;
    if (value >= static_cast<From>(kMax)) return kMax;
  } else {
    if (std::cmp_less(value, kMin)) return kMin;
    if (std::cmp_greater(value, kMax)) return kMax;
  }
  return static_cast<To>(value);
}

template <std::integral T>
constexpr T saturating_add(T left, std::type_identity_t<T> right) {
  T sum;
  if (!__builtin_add_overflow(left, right, &sum)) return sum;
  return right > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
}

template <std::integral T>
constexpr T saturating_sub(T left, std::type_identity_t<T> right) {
  T difference;
  if (!__builtin_sub_overflow(left, right, &difference)) return difference;
  return right > 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

template <std::unsigned_integral T>
constexpr T saturating_mul(T left, std::type_identity_t<T> right) {
  T product;
  return __builtin_mul_overflow(left, right, &product) ? std::numeric_limits<T>::max() : product;
}

// Reads the whole text as a decimal integer in T's range. A leading "+" is allowed, white space is not.
template <std::integral T>
std::optional<T> parse_integer(std::string_view text) {
  if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
  T value;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Reads the whole text as a decimal floating-point number, under the same rules. "inf" and "nan" are numbers.
std::optional<double> parse_double(std::string_view text);

// The shortest decimal form that reads back as `value`, without an exponent or a trailing ".0": "680", "0.25".
std::string format_decimal(double value);

}  // namespace galvertine::base
