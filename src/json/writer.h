// Streams compact JSON to a sink. All JSON output goes through here.
//
//   writer.begin_object().member("id", id).optional_member("label", label).key("snapshot").raw(text).end_object();
//
// Members written one by one keep their order; dynamic objects are written in ascending byte order of their keys.
// Doubles take the shortest form that reads back the same and keep ".0"; non-finite ones are null. Only quotes,
// backslashes and control characters are escaped.
//
// A type of your own becomes writable, also inside optionals, lists and maps, through a function
// `void write_json(json::Writer&, const T&)` in its namespace.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/encoding.h"
#include "json/sink.h"
#include "json/value.h"

namespace galvertine::json {

class Writer {
 public:
  explicit Writer(Sink& sink);
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer() { flush(); }

  // Hands the sink what is still buffered. Needed only to look at the sink while the writer lives.
  void flush();

  Writer& begin_object() { return open('{'); }
  Writer& end_object() { return close('}'); }
  Writer& begin_array() { return open('['); }
  Writer& end_array() { return close(']'); }
  Writer& key(std::string_view name);

  // Writes text that is already one JSON value, as it stands.
  Writer& raw(std::string_view json_text);

  // Writes `bytes` in base64 as a string, encoded piece by piece into the sink: the whole text is never held apart.
  Writer& base64(std::string_view bytes, base::Base64 variant);

  // Writes null, a boolean, a number, a string, a dynamic value, an optional (null when empty), an ordered map with
  // string keys, any other range as an array, a function that takes the writer, or a type with `write_json`.
  template <class T>
  Writer& value(const T& item);

  template <class T>
  Writer& member(std::string_view name, const T& item) {
    return key(name).value(item);
  }

  // Leaves the member out when `item` is empty.
  template <class T>
  Writer& optional_member(std::string_view name, const std::optional<T>& item) {
    return item ? member(name, *item) : *this;
  }

 private:
  static constexpr std::size_t kBufferBytes = 8 * 1024;

  Writer& open(char bracket);
  Writer& close(char bracket);
  void write_signed(std::int64_t number);
  void write_unsigned(std::uint64_t number);
  void write_double(double number);
  void write_string(std::string_view text);
  void write_dynamic(const Value& item);
  void write_dynamic(const Object& object);
  void count_dynamic(std::uint64_t bytes);
  void begin_value();
  void put(char byte);
  void put(std::string_view bytes);

  Sink& sink_;
  // Set when the sink only counts.
  CountingSink* const counter_;
  bool needs_comma_ = false;
  std::size_t buffered_ = 0;
  std::array<char, kBufferBytes> buffer_;
};

template <class T>
Writer& Writer::value(const T& item) {
  if constexpr (std::same_as<T, std::nullptr_t>) {
    raw("null");
  } else if constexpr (std::same_as<T, bool>) {
    raw(item ? "true" : "false");
  } else if constexpr (std::signed_integral<T>) {
    write_signed(item);
  } else if constexpr (std::unsigned_integral<T>) {
    write_unsigned(item);
  } else if constexpr (std::floating_point<T>) {
    write_double(item);
  } else if constexpr (std::convertible_to<const T&, std::string_view>) {
    write_string(item);
  } else if constexpr (std::same_as<T, Value> || std::same_as<T, Object>) {
    write_dynamic(item);
  } else if constexpr (requires { requires std::same_as<T, std::optional<typename T::value_type>>; }) {
    item ? value(*item) : value(nullptr);
  } else if constexpr (requires(typename T::key_compare, typename T::mapped_type) { item.begin(); }) {
    begin_object();
    for (const auto& [name, entry] : item) member(name, entry);
    end_object();
  } else if constexpr (requires { item.begin() != item.end(); }) {
    begin_array();
    for (const auto& element : item) value(element);
    end_array();
  } else if constexpr (std::invocable<const T&, Writer&>) {
    item(*this);
  } else {
    write_json(*this, item);
  }
  return *this;
}

// The JSON text of anything that `Writer::value` takes.
template <class T>
std::string to_string(const T& item) {
  std::string text;
  BufferSink sink(text);
  Writer(sink).value(item);
  return text;
}

// As to_string(), in a string sized once, so that a large text is never held twice as it grows. The item is written
// twice, the first time only counted.
template <class T>
std::string to_sized_string(const T& item);

// The length of `to_string(item)`, without building the text.
template <class T>
std::uint64_t serialized_size(const T& item) {
  CountingSink sink;
  Writer(sink).value(item);
  return sink.count();
}

template <class T>
std::string to_sized_string(const T& item) {
  std::string text;
  text.reserve(serialized_size(item));
  BufferSink sink(text);
  Writer(sink).value(item);
  return text;
}

}  // namespace galvertine::json
