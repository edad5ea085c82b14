// Loose reading of JSON whose shape nobody promised, such as CDP events and page-script answers.
//
//   const json::View params = event;
//   if (const auto id = params["frame"]["id"].string()) ...
//   for (const json::View child : params["children"].elements()) ...
//
// No step can fail: a member that is missing, or looked up in something that is not an object, gives a missing view,
// and asking a view for the wrong type gives nothing. Like `std::string_view`, a view owns nothing and is passed by
// value. For shapes that are a contract, use "json/record.h".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/value.h"

namespace galvertine::json {

class View {
 public:
  View() = default;
  View(const Value& value [[clang::lifetimebound]]) : value_(&value) {}
  explicit View(const Value* value) : value_(value) {}
  // These would view a temporary copy. For an object, start with `json::member`.
  View(const Object&) = delete;
  View(const Array&) = delete;

  View operator[](std::string_view key) const {
    const Object* members = object();
    return View(members ? members->if_contains(key) : nullptr);
  }
  View operator[](std::size_t index) const {
    const Array* items = array();
    return View(items ? items->if_contains(index) : nullptr);
  }
  // Follows a JSON Pointer (RFC 6901), as in "/frame/id".
  View pointer(std::string_view path) const;

  // A member that is present and null exists.
  bool exists() const { return value_ != nullptr; }
  bool is_null() const { return value_ && value_->is_null(); }
  // Present and not null.
  bool has_value() const { return value_ && !value_->is_null(); }
  bool is_true() const { return boolean() == true; }

  std::optional<std::string_view> string() const {
    if (!value_ || !value_->is_string()) return std::nullopt;
    return std::string_view(value_->get_string());
  }
  std::optional<std::string_view> non_empty_string() const {
    const auto text = string();
    return text && !text->empty() ? text : std::nullopt;
  }
  std::string_view string_or(std::string_view fallback) const { return string().value_or(fallback); }
  std::optional<std::string> owned_string() const { return std::optional<std::string>(string()); }

  std::optional<bool> boolean() const {
    if (!value_ || !value_->is_bool()) return std::nullopt;
    return value_->get_bool();
  }
  // Integers within the type's range only: 3.0 is not an integer.
  std::optional<std::int64_t> int64() const;
  std::optional<std::uint64_t> uint64() const;
  // Any number; an integer becomes the nearest double.
  std::optional<double> number() const;

  // Null when the view is missing or of another type.
  const Value* get() const { return value_; }
  const Object* object() const { return value_ ? value_->if_object() : nullptr; }
  const Array* array() const { return value_ ? value_->if_array() : nullptr; }

  // Empty when the view is missing or of another type. Members come in insertion order.
  std::span<const Value> elements() const {
    const Array* items = array();
    return items ? std::span(items->data(), items->size()) : std::span<const Value>();
  }
  std::span<const Member> members() const {
    const Object* items = object();
    return items ? std::span(items->begin(), items->size()) : std::span<const Member>();
  }

  // A deep copy; null when the view is missing.
  Value copy() const { return value_ ? *value_ : Value(); }

 private:
  const Value* value_ = nullptr;
};

inline View member(const Object& object [[clang::lifetimebound]], std::string_view key) {
  return View(object.if_contains(key));
}

}  // namespace galvertine::json
