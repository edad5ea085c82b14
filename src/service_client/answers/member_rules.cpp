#include "service_client/answers/member_rules.h"

#include <algorithm>

#include <fmt/format.h>

namespace galvertine::service_client {

AnswerPart AnswerPart::operator[](std::string_view key) const {
  return {value_[key], path_.empty() ? std::string(key) : fmt::format("{}.{}", path_, key)};
}

AnswerPart AnswerPart::operator[](std::size_t index) const {
  return {value_[index], fmt::format("{}[{}]", path_, index)};
}

std::unexpected<std::string> AnswerPart::fault(std::string_view complaint) const {
  return fail(fmt::format("{} {}", path_, complaint));
}

Checked<> AnswerPart::require() const {
  if (!value_.exists()) return fault("is required");
  return {};
}

Checked<> AnswerPart::require_that(bool holds, std::string_view complaint) const {
  TRY(require());
  if (!holds) return fault(complaint);
  return {};
}

Checked<std::string_view> AnswerPart::require_non_empty_string() const {
  TRY(require_that(value_.non_empty_string().has_value(), "must be a non-empty string"));
  return *value_.string();
}

Checked<> AnswerPart::require_non_negative_integer() const {
  return require_that(value_.uint64().has_value(), "must be a non-negative integer");
}

// A parsed number is always finite.
Checked<> AnswerPart::require_non_negative_number() const {
  return require_that(value_.number() >= 0.0, "must be a non-negative finite number");
}

Checked<> AnswerPart::require_object() const {
  return require_that(value_.object() != nullptr, "must be a JSON object");
}

Checked<std::span<const json::Value>> AnswerPart::require_array() const {
  TRY(require_that(value_.array() != nullptr, "must be a JSON array"));
  return value_.elements();
}

Checked<> AnswerPart::require_object_array() const {
  const std::size_t count = TRY(require_array()).size();
  for (std::size_t index = 0; index < count; ++index) TRY((*this)[index].require_object());
  return {};
}

std::optional<std::string_view> first_unknown_key(json::View object, std::initializer_list<std::string_view> known) {
  std::optional<std::string_view> smallest;
  for (const json::Member& member : object.members()) {
    const std::string_view key = member.key();
    if (std::ranges::find(known, key) == known.end() && (!smallest || key < *smallest)) smallest = key;
  }
  return smallest;
}

bool has_duplicate(std::vector<std::string> texts) {
  std::ranges::sort(texts);
  return std::ranges::adjacent_find(texts) != texts.end();
}

}  // namespace galvertine::service_client
