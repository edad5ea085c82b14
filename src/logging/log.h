// Structured log events and spans. Any thread may log; nothing here fails or waits for another task.
//
//   constexpr std::string_view kLogTarget = "galvertine_runtime::agent_operations";
//
//   const logging::Span span("op", {{"run_id", id}});
//   logging::warn(kLogTarget, "capture failed", {{"attempt", attempt}, {"error", error}});
//
// A field only points at its value, which is converted if the event is recorded. Guard a value that is costly to
// compute with is_enabled().
#pragma once

#include <concepts>
#include <initializer_list>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/context.h"
#include "json/value.h"

namespace galvertine::logging {

enum class Severity { Debug, Info, Warn, Error };

// Whether an event of this severity would be recorded now.
bool is_enabled(Severity severity);

// A named value: a boolean, number, text or JSON value, an error that has text(), anything that fmt can format, or an
// optional (null when empty) or a range of these.
class Field {
 public:
  template <class T>
  Field(std::string_view name, const T& value)
      : name_(name), value_(&value), convert_([](const void* held) { return convert(*static_cast<const T*>(held)); }) {}

  std::string_view name() const { return name_; }
  json::Value value() const { return convert_(value_); }

 private:
  template <class T>
  static json::Value convert(const std::optional<T>& value) {
    return value ? convert(*value) : json::Value();
  }

  template <class T>
  static json::Value convert(const T& value) {
    if constexpr (std::convertible_to<const T&, std::string_view>) {
      return json::Value(std::string_view(value));
    } else if constexpr (std::is_arithmetic_v<T> || std::same_as<T, json::Value> || std::same_as<T, json::Object> ||
                         std::same_as<T, json::Array>) {
      return value;
    } else if constexpr (requires { value.text(); }) {
      return convert(value.text());
    } else if constexpr (std::ranges::input_range<const T>) {
      json::Array elements;
      for (const auto& element : value) elements.push_back(convert(element));
      return elements;
    } else {
      return convert(fmt::format("{}", value));
    }
  }

  std::string_view name_;
  const void* value_;
  json::Value (*convert_)(const void*);
};

using Fields = std::initializer_list<Field>;

// `target` names the code that speaks, such as "galvertine_runtime::managed_browser".
void emit(Severity severity, std::string_view target, std::string_view message, std::span<const Field> fields);

inline void debug(std::string_view target, std::string_view message, Fields fields = {}) {
  emit(Severity::Debug, target, message, fields);
}
inline void info(std::string_view target, std::string_view message, Fields fields = {}) {
  emit(Severity::Info, target, message, fields);
}
inline void warn(std::string_view target, std::string_view message, Fields fields = {}) {
  emit(Severity::Warn, target, message, fields);
}
inline void error(std::string_view target, std::string_view message, Fields fields = {}) {
  emit(Severity::Error, target, message, fields);
}

// While it lives, every event of the current task, and of the tasks and pool jobs it starts, is inside this span. It
// may be held across a co_await.
class [[nodiscard]] Span {
 public:
  explicit Span(std::string_view name, Fields fields = {});

 private:
  base::ContextScope scope_;
};

}  // namespace galvertine::logging
