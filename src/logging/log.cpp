#include "logging/log.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "logging/level.h"
#include "logging/sink.h"

namespace galvertine::logging {
namespace {

std::atomic<Sink*> installed_sink = nullptr;

struct SpanNode : base::ContextNode {
  SpanRecord record;
};

json::Object convert_fields(std::span<const Field> fields) {
  json::Object converted;
  for (const Field& field : fields) converted[field.name()] = field.value();
  return converted;
}

base::Context context_with_span(std::string_view name, Fields fields) {
  auto node = std::make_shared<SpanNode>();
  node->parent = base::current_context();
  node->record = {.name = std::string(name), .fields = convert_fields(fields)};
  return node;
}

std::vector<SpanRecord> entered_spans() {
  std::vector<SpanRecord> spans;
  for (const base::ContextNode* node = base::current_context().get(); node != nullptr; node = node->parent.get()) {
    if (const auto* span = dynamic_cast<const SpanNode*>(node)) spans.push_back(span->record);
  }
  std::ranges::reverse(spans);
  return spans;
}

bool passes_level(Severity severity) {
  return current_level() >= (severity == Severity::Debug ? LogLevel::Debug : LogLevel::Info);
}

}  // namespace

void install_sink(Sink* sink) {
  installed_sink = sink;
}

bool is_enabled(Severity severity) {
  return passes_level(severity) && installed_sink != nullptr;
}

void emit(Severity severity, std::string_view target, std::string_view message, std::span<const Field> fields) {
  Sink* const sink = installed_sink;
  if (sink == nullptr || !passes_level(severity)) return;
  sink->record({.time = base::wall_now(),
                .severity = severity,
                .target = std::string(target),
                .message = std::string(message),
                .fields = convert_fields(fields),
                .spans = entered_spans()});
}

Span::Span(std::string_view name, Fields fields) : scope_(context_with_span(name, fields)) {}

}  // namespace galvertine::logging
