// The pieces that result messages are made of. Every cut counts characters and leaves no marker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "actions/execution_target.h"

namespace galvertine::executor {

// Clicks and scrolls quote the longer label; typing, selecting and dragging the shorter.
inline constexpr std::size_t kLongLabelCharacters = 40;
inline constexpr std::size_t kShortLabelCharacters = 30;

// The target's label, or its tag when the label is blank.
std::string_view target_label(const actions::ExecutionTarget& target, std::size_t max_characters);
// Prefers the label of the input field.
std::string_view type_target_label(const actions::ExecutionTarget& target);

// "12", "12.5", or "undefined" when there is none.
std::string number_text(std::optional<double> number);

// Halves go away from zero, NaN gives 0, and what is too large saturates.
std::int64_t rounded(double number);
// "(12,680)"
std::string rounded_pair(double first, double second);

// "1st", "2nd", "3rd", "4th", "11th", "22nd"
std::string ordinal(std::int64_t number);

// Boils Playwright's error, a headline and a call log, down to one line: the headline and why the element was not
// actionable.
std::string check_actionability(std::string_view error_text);

}  // namespace galvertine::executor
