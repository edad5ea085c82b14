// What a fuzz target is made of. It defines `check_input`, and states what must hold for every input with REQUIRE. A
// crash, a sanitizer report, an exception, a leak or a hang is a finding too.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "json/events.h"
#include "json/parse.h"
#include "protocol/wire/messages.h"

#define REQUIRE(...) ((__VA_ARGS__) ? void() : ::galvertine::fuzz::report_violation(#__VA_ARGS__))

namespace galvertine::fuzz {

void check_input(std::string_view input);

[[noreturn]] inline void report_violation(const char* claim,
                                          std::source_location where = std::source_location::current()) {
  fmt::print(stderr, "{}:{}: does not hold: {}\n", where.file_name(), where.line(), claim);
  std::abort();
}

// The text as it would be read from a frame. Null when it is not JSON.
inline json::Value parse_or_null(std::string_view text) {
  return json::json_value_from_slice(text, protocol::kMaxHeaderDepth).value_or(json::Value());
}

// Builds a value again from its events, so that a reading event by event can be held to the value that the parse
// builds. A member given twice keeps its last value, as there.
class Rebuilt final : public json::ValueSink, json::ValueReader, json::ArrayReader, json::ObjectReader {
 public:
  json::Value value;
  bool finished = false;

  json::ValueReader& start() override {
    value = nullptr;
    open_.clear();
    finished = false;
    return *this;
  }
  void finish() override { finished = true; }

  void scalar(const json::Scalar& scalar) override {
    switch (scalar.kind()) {
      case json::Scalar::Kind::Null: place() = nullptr; break;
      case json::Scalar::Kind::Bool: place() = *scalar.as_boolean(); break;
      case json::Scalar::Kind::Int64: place() = *scalar.as_int64(); break;
      case json::Scalar::Kind::UInt64: place() = *scalar.as_uint64(); break;
      case json::Scalar::Kind::Double: place() = *scalar.as_number(); break;
      case json::Scalar::Kind::String: place() = *scalar.as_string(); break;
    }
  }
  json::ArrayReader* array() override {
    json::Value& array = place();
    array.emplace_array();
    open_.push_back(&array);
    return this;
  }
  json::ObjectReader* object() override {
    json::Value& object = place();
    object.emplace_object();
    open_.push_back(&object);
    return this;
  }
  json::ValueReader* element(std::size_t) override { return this; }
  json::ValueReader* member(std::string_view name) override {
    key_ = name;
    return this;
  }
  void end(std::size_t) override { open_.pop_back(); }
  void end() override { open_.pop_back(); }

 private:
  // Where the value that begins now goes. Only the innermost open value grows, so the outer ones stay where they are.
  json::Value& place() {
    if (open_.empty()) return value;
    json::Value& container = *open_.back();
    if (json::Array* array = container.if_array()) return array->emplace_back(nullptr);
    return container.as_object()[key_];
  }

  std::vector<json::Value*> open_;
  std::string key_;
};

}  // namespace galvertine::fuzz
