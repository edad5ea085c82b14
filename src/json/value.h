// The one dynamic JSON value, and helpers for building and taking apart such values.
//
// Integers and doubles stay apart. Objects keep insertion order, so whatever must be deterministic visits them through
// `sorted_members`. Construct with parentheses: `Value{x}` can make an array. Boost's own parser and serializer are not
// used, as the first misreads doubles and the second writes them oddly; see "json/parse.h" and "json/writer.h".
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <boost/container/small_vector.hpp>
#include <boost/json/value.hpp>

namespace galvertine::json {

using Value = boost::json::value;
using Object = boost::json::object;
using Array = boost::json::array;
using Member = boost::json::key_value_pair;

// The members of `object` in ascending byte order of their keys. Most objects are small, and need no allocation then.
using SortedMembers = boost::container::small_vector<const Member*, 16>;
SortedMembers sorted_members(const Object& object);

// Moves a member's value out and leaves null in its place. Gives null when there is no such member.
Value take(Object& object, std::string_view key);
Value take(Value& object, std::string_view key);

template <class T>
Value value_or_null(const std::optional<T>& value) {
  return value ? Value(*value) : Value();
}

template <class T>
void set_if_present(Object& object, std::string_view key, const std::optional<T>& value) {
  if (value) object.insert_or_assign(key, Value(*value));
}

// An array of `convert(item)` for every item.
template <class Range, class Convert>
Array array_of(const Range& items, Convert convert) {
  Array array;
  array.reserve(std::size(items));
  for (const auto& item : items) array.emplace_back(convert(item));
  return array;
}

template <class Range>
Array array_of(const Range& items) {
  return array_of(items, [](const auto& item) { return Value(item); });
}

}  // namespace galvertine::json
