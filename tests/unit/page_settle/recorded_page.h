// What a real Chromium answered about one small page, after each step of fixtures/record.js.
#pragma once

#include <stdexcept>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "json/parse.h"
#include "json/view.h"
#include "support/files.h"

namespace galvertine::page_settle {

// The fixture is read and parsed on the first call only, and the steps then live as long as the
// program, so a view into one stays valid. Trimming first keeps a final newline from adding an
// empty line.
inline const std::vector<json::Value>& recorded_steps() {
  static const std::vector<json::Value> kSteps = [] {
    const std::string lines = testing::read_fixture("page_settle/fixtures/probe_answers.jsonl");
    std::vector<json::Value> steps;
    for (const auto line : base::split(base::trim(lines), "\n")) steps.push_back(json::parse(line).value());
    return steps;
  }();
  return kSteps;
}

// The first step of that name wins, and an unknown name throws.
inline json::View recorded(std::string_view name) {
  for (const json::View step : recorded_steps()) {
    if (step["step"].string() == name) return step;
  }
  throw std::out_of_range(std::string(name));
}

}  // namespace galvertine::page_settle
