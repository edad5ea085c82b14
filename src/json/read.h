// Typed reading of JSON values, and the wording of every reading failure. Peers see these texts, so they are contract.
//
// A reader is anything callable as `ReadResult<T>(const Value&)`: a table of "json/record.h" or a plain function.
// `read<T>(value)` reads booleans, numbers, strings and dynamic values (which it copies); `read<T>(value, reader)`
// reads what `reader` does. Both also read any nesting of `std::optional` (null is empty), `std::vector`, `std::array`
// and string-keyed maps around that type. Of several faults, the first in element order or in ascending key order is
// reported, with no path or position. `take<T>(std::move(value))` and a record table called with a value that the
// caller gives up read the same, moving large members instead of copying them.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/result.h"
#include "json/value.h"

namespace galvertine::json {

template <class T>
using ReadResult = Result<T, std::string>;

// Failure texts, for readers written by hand.
std::string invalid_type(const Value& found, std::string_view expected);
std::string invalid_value(const Value& found, std::string_view expected);
std::string invalid_length(std::size_t found, std::string_view expected);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);

namespace detail {

ReadResult<std::uint64_t> read_unsigned(const Value& value, int bits);
ReadResult<std::int64_t> read_signed(const Value& value, int bits);
ReadResult<double> read_double(const Value& value);
std::string array_of_length(std::size_t length);
std::string count_of_elements(std::size_t count);

template <class T>
constexpr bool kIsOptional = false;
template <class T>
constexpr bool kIsOptional<std::optional<T>> = true;

template <class T>
constexpr bool kIsVector = false;
template <class T>
constexpr bool kIsVector<std::vector<T>> = true;

template <class T>
constexpr bool kIsFixedArray = false;
template <class T, std::size_t N>
constexpr bool kIsFixedArray<std::array<T, N>> = true;

// Stands in for a reader where the type itself says how it is read.
struct BuiltIn {};

template <class T>
ReadResult<T> read_built_in(const Value& value) {
  if constexpr (std::same_as<T, Value>) {
    return ReadResult<T>(std::in_place, value);
  } else if constexpr (std::same_as<T, Object>) {
    if (!value.is_object()) return fail(invalid_type(value, "a map"));
    return value.get_object();
  } else if constexpr (std::same_as<T, Array>) {
    if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
    return value.get_array();
  } else if constexpr (std::same_as<T, std::string>) {
    if (!value.is_string()) return fail(invalid_type(value, "a string"));
    return std::string(std::string_view(value.get_string()));
  } else if constexpr (std::same_as<T, bool>) {
    if (!value.is_bool()) return fail(invalid_type(value, "a boolean"));
    return value.get_bool();
  } else if constexpr (std::unsigned_integral<T>) {
    return static_cast<T>(TRY(read_unsigned(value, std::numeric_limits<T>::digits)));
  } else if constexpr (std::signed_integral<T>) {
    return static_cast<T>(TRY(read_signed(value, std::numeric_limits<T>::digits + 1)));
  } else {
    static_assert(std::same_as<T, double>, "this type needs a reader that returns exactly ReadResult<T>");
    return read_double(value);
  }
}

}  // namespace detail

template <class T, class Reader = detail::BuiltIn>
ReadResult<T> read(const Value& value, const Reader& reader = {});

namespace detail {

template <class T, class Reader>
ReadResult<T> read_vector(const Value& value, const Reader& reader) {
  if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
  T items;
  items.reserve(value.get_array().size());
  for (const Value& element : value.get_array()) items.push_back(TRY(read<typename T::value_type>(element, reader)));
  return items;
}

template <class T, class Reader>
ReadResult<T> read_fixed_array(const Value& value, const Reader& reader) {
  T items{};
  const Array* elements = value.if_array();
  if (!elements) return fail(invalid_type(value, array_of_length(items.size())));
  for (std::size_t index = 0; index < items.size(); ++index) {
    if (index == elements->size()) return fail(invalid_length(index, array_of_length(items.size())));
    items[index] = TRY(read<typename T::value_type>((*elements)[index], reader));
  }
  if (elements->size() > items.size()) {
    return fail(invalid_length(elements->size(), count_of_elements(items.size()) + " in sequence"));
  }
  return items;
}

template <class T, class Reader>
ReadResult<T> read_map(const Value& value, const Reader& reader) {
  if (!value.is_object()) return fail(invalid_type(value, "a map"));
  T entries;
  for (const Member* member : sorted_members(value.get_object())) {
    entries.emplace(std::string_view(member->key()), TRY(read<typename T::mapped_type>(member->value(), reader)));
  }
  return entries;
}

}  // namespace detail

// As read<T>(value), moving a dynamic value, object or array, or an optional one, out of `value` instead of copying it.
// Other types, and a value of the wrong type, are read as read<T>() reads them, failures and all.
template <class T>
ReadResult<T> take(Value&& value) {
  if constexpr (std::same_as<T, Value>) {
    return ReadResult<T>(std::in_place, std::move(value));
  } else if constexpr (std::same_as<T, Object>) {
    if (Object* object = value.if_object()) return std::move(*object);
  } else if constexpr (std::same_as<T, Array>) {
    if (Array* array = value.if_array()) return std::move(*array);
  } else if constexpr (detail::kIsOptional<T>) {
    if (!value.is_null()) return T(std::in_place, TRY(take<typename T::value_type>(std::move(value))));
  }
  return read<T>(value);
}

template <class T, class Reader>
ReadResult<T> read(const Value& value, const Reader& reader) {
  if constexpr (requires { requires std::same_as<decltype(reader(value)), ReadResult<T>>; }) {
    return reader(value);
  } else if constexpr (detail::kIsOptional<T>) {
    if (value.is_null()) return T();
    return T(std::in_place, TRY(read<typename T::value_type>(value, reader)));
  } else if constexpr (detail::kIsVector<T>) {
    return detail::read_vector<T>(value, reader);
  } else if constexpr (detail::kIsFixedArray<T>) {
    return detail::read_fixed_array<T>(value, reader);
  } else if constexpr (requires { requires !std::same_as<T, Object> && sizeof(typename T::mapped_type) > 0; }) {
    return detail::read_map<T>(value, reader);
  } else {
    static_assert(std::same_as<Reader, detail::BuiltIn>, "the reader does not return this type");
    return detail::read_built_in<T>(value);
  }
}

}  // namespace galvertine::json
