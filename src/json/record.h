// Tables that declare how records, word enums and tagged unions are read. Each table is a reader (see "json/read.h"):
// call it with a value, or name it in the field that holds its type.
//
//   constexpr auto kButton = json::words<Button>({{"left", Button::Left}, {"right", Button::Right}});
//   constexpr auto kClick = json::strict_record<Click>("Click",
//       field("label", &Click::label),             // required
//       field("offset", &Click::offset, kPoint),   // a std::optional: missing and null both leave it empty
//       field("buttons", &Click::buttons, kButton),  // a reader reaches through optionals, lists and maps
//       defaulted("count", &Click::count));        // missing keeps the member's initial value; null is a fault
//   json::ReadResult<Click> click = kClick(value);
//
// A record is an object, or an array of its fields in table order. The fault reported is that of the smallest key, and
// failing that the first missing field in table order.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>

#include "json/read.h"

namespace galvertine::json {
namespace detail {

enum class Presence { Required, Optional, Defaulted };
enum class UnknownKeys { Refuse, Ignore };

inline constexpr std::size_t kMaxFields = 64;

struct RecordShape {
  std::string_view name;
  UnknownKeys unknown_keys;
  std::span<const std::string_view> keys;
  std::span<const Presence> presence;
};

// The union that a record is an alternative of. Its tag is not one of the record's fields.
struct UnionShape {
  std::string_view name;
  std::string_view tag;
};

using FieldReceiver = std::function<ReadResult<void>(std::size_t index, const Value& value)>;
using FieldTaker = std::function<ReadResult<void>(std::size_t index, Value& value)>;

ReadResult<void> read_record(const Value& value, const RecordShape& shape, const UnionShape* within,
                             const FieldReceiver& read_field);
// As read_record(), handing out the members of a value that the caller gives up.
ReadResult<void> take_record(Value& value, const RecordShape& shape, const UnionShape* within,
                             const FieldTaker& take_field);
// These give an index into `words`.
ReadResult<std::size_t> read_word(const Value& value, std::span<const std::string_view> words);
ReadResult<std::size_t> read_tag(const Value& value, const UnionShape& shape, std::span<const std::string_view> words);

template <class Result, class Tuple, class Visitor>
Result visit_at(const Tuple& tuple, std::size_t index, Visitor visitor) {
  std::optional<Result> result;
  std::apply([&](const auto&... items) { ((index-- == 0 ? void(result.emplace(visitor(items))) : void()), ...); },
             tuple);
  return *std::move(result);
}

}  // namespace detail

template <class Owner, class T, class Reader>
struct Field {
  std::string_view key;
  detail::Presence presence;
  T Owner::* member;
  Reader reader;

  ReadResult<void> read_into(Owner& owner, const Value& value) const {
    owner.*member = TRY(read<T>(value, reader));
    return {};
  }

  // As read_into(), moving a dynamic value, object or array out of `value` instead of copying it.
  ReadResult<void> take_into(Owner& owner, Value& value) const {
    if constexpr (std::same_as<Reader, detail::BuiltIn>) {
      owner.*member = TRY(take<T>(std::move(value)));
      return {};
    } else {
      return read_into(owner, value);
    }
  }
};

// A field that is required, unless its member is a `std::optional`.
template <class Owner, class T, class Reader = detail::BuiltIn>
constexpr Field<Owner, T, Reader> field(std::string_view key, T Owner::* member, Reader reader = {}) {
  return {key, detail::kIsOptional<T> ? detail::Presence::Optional : detail::Presence::Required, member, reader};
}

// A field that keeps its member's initial value when it is missing.
template <class Owner, class T, class Reader = detail::BuiltIn>
constexpr Field<Owner, T, Reader> defaulted(std::string_view key, T Owner::* member, Reader reader = {}) {
  return {key, detail::Presence::Defaulted, member, reader};
}

template <class T, class... Fields>
class RecordReader {
  static_assert(sizeof...(Fields) <= detail::kMaxFields);

 public:
  constexpr RecordReader(std::string_view name, detail::UnknownKeys unknown_keys, Fields... fields)
      : name_(name),
        unknown_keys_(unknown_keys),
        keys_{fields.key...},
        presence_{fields.presence...},
        fields_(fields...) {}

  ReadResult<T> operator()(const Value& value, const detail::UnionShape* within = nullptr) const {
    T record{};
    const auto read_field = [&](std::size_t index, const Value& member) {
      return detail::visit_at<ReadResult<void>>(fields_, index,
                                                [&](const auto& entry) { return entry.read_into(record, member); });
    };
    TRY(detail::read_record(value, {name_, unknown_keys_, keys_, presence_}, within, read_field));
    return record;
  }

  // Reads as above, with the same results and failures, moving the large members out of `value` rather than copying
  // them. What is left of `value` is only fit to be destroyed.
  ReadResult<T> operator()(Value&& value, const detail::UnionShape* within = nullptr) const {
    T record{};
    const auto take_field = [&](std::size_t index, Value& member) {
      return detail::visit_at<ReadResult<void>>(fields_, index,
                                                [&](const auto& entry) { return entry.take_into(record, member); });
    };
    TRY(detail::take_record(value, {name_, unknown_keys_, keys_, presence_}, within, take_field));
    return record;
  }

 private:
  std::string_view name_;
  detail::UnknownKeys unknown_keys_;
  std::array<std::string_view, sizeof...(Fields)> keys_;
  std::array<detail::Presence, sizeof...(Fields)> presence_;
  std::tuple<Fields...> fields_;
};

// A record that refuses keys it does not know. `name` appears in failure texts.
template <class T, class... Fields>
constexpr RecordReader<T, Fields...> strict_record(std::string_view name, Fields... fields) {
  return {name, detail::UnknownKeys::Refuse, fields...};
}

// A record that ignores keys it does not know.
template <class T, class... Fields>
constexpr RecordReader<T, Fields...> lenient_record(std::string_view name, Fields... fields) {
  return {name, detail::UnknownKeys::Ignore, fields...};
}

template <class Enum>
struct Word {
  std::string_view text;
  Enum value;
};

// The words of an enum, in both directions. As a reader it takes "word" and {"word": null}.
template <class Enum, std::size_t N>
class Words {
 public:
  constexpr explicit Words(const Word<Enum> (&words)[N]) {
    for (std::size_t index = 0; index < N; ++index) {
      texts_[index] = words[index].text;
      values_[index] = words[index].value;
    }
  }

  ReadResult<Enum> operator()(const Value& value) const { return values_[TRY(detail::read_word(value, texts_))]; }

  constexpr std::optional<Enum> find(std::string_view text) const {
    for (std::size_t index = 0; index < N; ++index) {
      if (texts_[index] == text) return values_[index];
    }
    return std::nullopt;
  }

  // Empty for a value that the table leaves out.
  constexpr std::string_view name(Enum value) const {
    for (std::size_t index = 0; index < N; ++index) {
      if (values_[index] == value) return texts_[index];
    }
    return {};
  }

 private:
  std::array<std::string_view, N> texts_{};
  std::array<Enum, N> values_{};
};

template <class Enum, std::size_t N>
constexpr Words<Enum, N> words(const Word<Enum> (&table)[N]) {
  return Words<Enum, N>(table);
}

template <class Record>
struct Alternative {
  std::string_view word;
  Record record;
};

template <class Record>
constexpr Alternative<Record> alternative(std::string_view word, Record record) {
  return {word, record};
}

template <class T, class... Records>
class UnionReader {
 public:
  constexpr UnionReader(detail::UnionShape shape, Alternative<Records>... alternatives)
      : shape_(shape), words_{alternatives.word...}, records_(alternatives.record...) {}

  ReadResult<T> operator()(const Value& value) const {
    const std::size_t index = TRY(detail::read_tag(value, shape_, words_));
    return detail::visit_at<ReadResult<T>>(
        records_, index, [&](const auto& record) -> ReadResult<T> { return T(TRY(record(value, &shape_))); });
  }

  // The tag's word for the alternative that `value` holds.
  std::string_view name(const T& value) const { return words_[value.index()]; }

 private:
  detail::UnionShape shape_;
  std::array<std::string_view, sizeof...(Records)> words_;
  std::tuple<Records...> records_;
};

// A `std::variant` whose alternative is named by the member `tag`, or by the first element of the array form. List
// the alternatives in the variant's order.
template <class T, class... Records>
constexpr UnionReader<T, Records...> tagged_union(std::string_view name, std::string_view tag,
                                                  Alternative<Records>... alternatives) {
  return {{name, tag}, alternatives...};
}

}  // namespace galvertine::json
