/*
 * Holds the View lookups that need more than a single type test. Each starts from a pointer that
 * may be null and turns a missing value or a mismatch into an empty result.
 */
#include "json/view.h"

#include <utility>

namespace galvertine::json {
namespace {

template <class Integer>
std::optional<Integer> integer_in_range(const Value* value) {
  if (!value) return std::nullopt;
  // An integer may be stored signed or unsigned, so both are tried: a stored unsigned 5 reads as
  // int64, while -1 fails the range test for uint64.
  if (const auto* number = value->if_int64(); number && std::in_range<Integer>(*number)) {
    return static_cast<Integer>(*number);
  }
  if (const auto* number = value->if_uint64(); number && std::in_range<Integer>(*number)) {
    return static_cast<Integer>(*number);
  }
  return std::nullopt;
}

}  // namespace

View View::pointer(std::string_view path) const {
  boost::json::error_code ignored;
  // A malformed path and a path that leads nowhere both end as a missing view.
  return View(value_ ? value_->find_pointer(path, ignored) : nullptr);
}

std::optional<std::int64_t> View::int64() const {
  return integer_in_range<std::int64_t>(value_);
}

std::optional<std::uint64_t> View::uint64() const {
  return integer_in_range<std::uint64_t>(value_);
}

std::optional<double> View::number() const {
  if (!value_) return std::nullopt;
  if (const auto* number = value_->if_double()) return *number;
  // Large integers can lose precision: 9007199254740993 becomes 9007199254740992.
  if (const auto* number = value_->if_int64()) return static_cast<double>(*number);
  if (const auto* number = value_->if_uint64()) return static_cast<double>(*number);
  return std::nullopt;
}

}  // namespace galvertine::json
