/*
 * Makes the short texts that result messages quote from targets, numbers and Playwright errors.
 * The functions share no state. Labels and error summaries end in a cut by base::cut_scalars,
 * while number_text() and rounded_pair() go through rounded(), so whole numbers print without a
 * fraction.
 */
#include "executor/result_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/numbers.h"
#include "base/text.h"

namespace galvertine::executor {
namespace {

constexpr std::size_t kMaxSummaryCharacters = 300;
// Must stay in lower case, because they are looked up in a lower-cased copy of the line.
constexpr std::array<std::string_view, 3> kActionabilityPhrases = {"intercepts pointer events",
                                                                   "element is not visible", "outside of the viewport"};

bool explains_actionability(std::string_view line) {
  const std::string lower = base::to_lower(line);
  return std::ranges::any_of(kActionabilityPhrases, [&](std::string_view phrase) { return lower.contains(phrase); });
}

}  // namespace

// The view owns nothing: it is good only as long as the text it points into.
std::string_view target_label(const actions::ExecutionTarget& target, std::size_t max_characters) {
  return base::cut_scalars(base::is_blank(target.label) ? target.tag : target.label, max_characters);
}

std::string_view type_target_label(const actions::ExecutionTarget& target) {
  if (!target.input_label || base::is_blank(*target.input_label)) return target_label(target, kShortLabelCharacters);
  return base::cut_scalars(*target.input_label, kShortLabelCharacters);
}

std::string number_text(std::optional<double> number) {
  if (!number) return "undefined";
  // An infinity equals its own truncation and goes to rounded(); NaN equals nothing, so it takes
  // the decimal branch.
  return std::trunc(*number) == *number ? std::to_string(rounded(*number)) : base::format_decimal(*number);
}

std::int64_t rounded(double number) {
  return base::saturating_cast<std::int64_t>(std::round(number));
}

std::string rounded_pair(double first, double second) {
  return fmt::format("({},{})", rounded(first), rounded(second));
}

std::string ordinal(std::int64_t number) {
  const std::int64_t last = number % 10;
  const bool is_teen = number % 100 / 10 == 1;
  // 112 ends in 2 but has the tens digit 1, so it gives "112th"; 22 gives "22nd". A negative
  // number has a remainder below 1 and takes "th".
  const std::string_view suffix = is_teen || last < 1 || last > 3 ? "th" : last == 1 ? "st" : last == 2 ? "nd" : "rd";
  return fmt::format("{}{}", number, suffix);
}

std::string check_actionability(std::string_view error_text) {
  std::vector<std::string_view> entries;
  for (std::string_view line : base::split(error_text, "\n")) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (entries.empty()) {
      // The first line that is not blank is the headline, kept whatever it says; later lines need
      // a known phrase.
      if (!base::is_blank(line)) entries.push_back(base::trim(line));
    } else if (explains_actionability(line)) {
      // A matching line holds a phrase, so there is a character to stop at. Stripping comes before
      // the search for duplicates, so "- element is not visible" at two indents is kept once.
      line.remove_prefix(line.find_first_not_of("- "));
      if (std::ranges::find(entries, line) == entries.end()) entries.push_back(line);
    }
  }
  return std::string(base::cut_scalars(fmt::format("{}", fmt::join(entries, " | ")), kMaxSummaryCharacters));
}

}  // namespace galvertine::executor
