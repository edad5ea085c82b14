// The rules by which the members of an answer are checked. A failure is a sentence about the member, named by its path:
// "costEstimate.usage.inputTokens is required".
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "json/view.h"

namespace galvertine::service_client {

template <class T = void>
using Checked = Result<T, std::string>;

// A place in an answer, which may be missing. It views the answer.
class AnswerPart {
 public:
  explicit AnswerPart(json::View answer) : value_(answer) {}

  AnswerPart operator[](std::string_view key) const;
  AnswerPart operator[](std::size_t index) const;

  json::View value() const { return value_; }

  // The failure "<path> <complaint>".
  std::unexpected<std::string> fault(std::string_view complaint) const;

  Checked<> require() const;
  Checked<std::string_view> require_non_empty_string() const;
  Checked<> require_non_negative_integer() const;
  Checked<> require_non_negative_number() const;
  Checked<> require_object() const;
  Checked<std::span<const json::Value>> require_array() const;
  Checked<> require_object_array() const;

 private:
  AnswerPart(json::View value, std::string path) : value_(value), path_(std::move(path)) {}

  Checked<> require_that(bool holds, std::string_view complaint) const;

  json::View value_;
  std::string path_;
};

// The smallest key of `object` that is not in `known`.
std::optional<std::string_view> first_unknown_key(json::View object, std::initializer_list<std::string_view> known);

bool has_duplicate(std::vector<std::string> texts);

}  // namespace galvertine::service_client
