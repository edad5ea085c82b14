// How much is logged. The level is one value for the whole process and is tested at every event.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace galvertine::logging {

enum class LogLevel : std::uint8_t { Off, Info, Debug };

// "Off", "Info" or "Debug".
std::string_view display_name(LogLevel level);

// Accepts "0", "off", "none", "info", "debug" and "trace", in any ASCII case and with white space around them.
std::optional<LogLevel> parse_log_level(std::string_view text);

LogLevel current_level();

// For start-up. Afterwards the level only rises.
void set_log_level(LogLevel level);

// Ignores a text that names no level, or a lower one than the current.
void raise_log_level(std::string_view text);

}  // namespace galvertine::logging
