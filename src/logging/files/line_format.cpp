#include "logging/files/line_format.h"

#include <utility>

#include <fmt/format.h>

#include "json/writer.h"

namespace galvertine::logging {
namespace {

std::string timestamp(const Event& event) {
  constexpr int kMicrosecondDigits = 6;
  return base::format_rfc3339(event.time, kMicrosecondDigits);
}

std::string_view severity_name(Severity severity) {
  switch (severity) {
    case Severity::Debug: return "DEBUG";
    case Severity::Info: return "INFO";
    case Severity::Warn: return "WARN";
    case Severity::Error: return "ERROR";
  }
  std::unreachable();
}

std::string assignments(const json::Object& fields) {
  std::string text;
  for (const json::Member& field : fields) {
    if (!text.empty()) text += ' ';
    text += fmt::format("{}={}", std::string_view(field.key()), json::to_string(field.value()));
  }
  return text;
}

void write_members(json::Writer& writer, const json::Object& fields) {
  for (const json::Member& field : fields) writer.member(field.key(), field.value());
}

}  // namespace

// Outside the anonymous namespace so that the writer finds it.
static void write_json(json::Writer& writer, const SpanRecord& span) {
  write_members(writer.begin_object(), span.fields);
  writer.member("name", span.name).end_object();
}

std::string format_text_line(const Event& event) {
  std::string line = fmt::format("{} {:>5} ", timestamp(event), severity_name(event.severity));
  for (const SpanRecord& span : event.spans) {
    line += span.fields.empty() ? span.name + ':' : fmt::format("{}{{{}}}:", span.name, assignments(span.fields));
  }
  if (!event.spans.empty()) line += ' ';
  line += event.message;
  if (!event.fields.empty()) line += ' ' + assignments(event.fields);
  return line + '\n';
}

std::string format_json_line(const Event& event) {
  const auto write_event = [&](json::Writer& writer) {
    writer.begin_object().member("timestamp", timestamp(event)).member("level", severity_name(event.severity));
    writer.key("fields").begin_object().member("message", event.message);
    write_members(writer, event.fields);
    writer.end_object().member("target", event.target);
    if (!event.spans.empty()) writer.member("span", event.spans.back()).member("spans", event.spans);
    writer.end_object();
  };
  return json::to_string(write_event) + '\n';
}

}  // namespace galvertine::logging
