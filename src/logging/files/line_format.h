// An event as one line of each log file, line feed included. Text in a field is quoted, so it cannot forge a line.
#pragma once

#include <string>

#include "logging/sink.h"

namespace galvertine::logging {

// 2024-01-05T10:00:00.000000Z  INFO op{run_id="op_1_0a1b2c3d"}: operation end ok=true
std::string format_text_line(const Event& event);

// The keys are "timestamp", "level", "fields", "target" and, inside a span, "span" and "spans".
std::string format_json_line(const Event& event);

}  // namespace galvertine::logging
