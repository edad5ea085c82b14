#include "logging/level.h"

#include <atomic>
#include <string>
#include <utility>

#include "base/text.h"

namespace galvertine::logging {
namespace {

std::atomic<LogLevel> process_level = LogLevel::Info;

}  // namespace

std::string_view display_name(LogLevel level) {
  switch (level) {
    case LogLevel::Off: return "Off";
    case LogLevel::Info: return "Info";
    case LogLevel::Debug: return "Debug";
  }
  std::unreachable();
}

std::optional<LogLevel> parse_log_level(std::string_view text) {
  const std::string word = base::to_ascii_lower(base::trim(text));
  if (word == "0" || word == "off" || word == "none") return LogLevel::Off;
  if (word == "info") return LogLevel::Info;
  if (word == "debug" || word == "trace") return LogLevel::Debug;
  return std::nullopt;
}

LogLevel current_level() {
  return process_level.load(std::memory_order_relaxed);
}

void set_log_level(LogLevel level) {
  process_level = level;
}

void raise_log_level(std::string_view text) {
  const std::optional<LogLevel> wanted = parse_log_level(text);
  LogLevel level = current_level();
  while (wanted > level && !process_level.compare_exchange_weak(level, *wanted)) {
  }
}

}  // namespace galvertine::logging
