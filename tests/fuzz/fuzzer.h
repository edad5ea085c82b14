// What a fuzz target is made of. It defines `check_input`, and states what must hold for every input with REQUIRE. A
// crash, a sanitizer report, an exception, a leak or a hang is a finding too.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <string_view>

#include <fmt/format.h>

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

}  // namespace galvertine::fuzz
