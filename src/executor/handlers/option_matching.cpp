/*
 * Finds the option that a loosely worded request means, and uses the same match to explain a
 * selection that changed nothing. The explanation splits each selected entry into value and text,
 * then looks for the requests among them, so both judge a request by one rule.
 */
#include "executor/handlers/option_matching.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/text.h"

namespace galvertine::executor {
namespace {

// `request` is in lower case.
bool matches(const SelectOptionEntry& option, std::string_view request) {
  const std::string text = base::to_lower(option.text);
  // An empty request is contained in any text, and so matches the first option.
  if (text.contains(request) || base::to_lower(option.value).contains(request)) return true;
  // Every request contains the text of a blank placeholder.
  return !base::is_blank(text) && request.contains(base::trim(text));
}

SelectOptionEntry split_selected(const std::string& entry) {
  const std::size_t separator = entry.find('\0');
  // "us", a NUL and "United States" give that value and that text; an entry without a NUL is all
  // value.
  return {.text = separator == std::string::npos ? "" : entry.substr(separator + 1),
          .value = entry.substr(0, separator)};
}

}  // namespace

std::optional<std::size_t> find_loose_match(std::span<const SelectOptionEntry> options, std::string_view requested) {
  const std::string request = base::to_lower(requested);
  const auto found = std::ranges::find_if(options, [&](const auto& option) { return matches(option, request); });
  if (found == options.end()) return std::nullopt;
  return found - options.begin();
}

std::optional<std::string> select_unchanged_reason(const SelectState& before, const SelectState& after,
                                                   std::span<const std::string> requested) {
  // Given the same state twice, as when the earlier one could not be read, this passes and the
  // selection alone decides.
  if (after != before) return std::nullopt;

  std::vector<SelectOptionEntry> selected;
  std::vector<std::string> labels;
  for (const std::string& entry : after.selected) {
    const SelectOptionEntry& option = selected.emplace_back(split_selected(entry));
    labels.push_back(option.text.empty() ? option.value : option.text);
  }
  const auto was_selected_already = [&](const std::string& request) {
    // A blank request names no option that could be missing, so it counts as met.
    return base::is_blank(request) || find_loose_match(selected, base::trim(request));
  };
  // One request that is met is enough: choosing what was selected already rightly changes nothing.
  if (std::ranges::any_of(requested, was_selected_already)) return std::nullopt;

  const std::string current = fmt::format("{}", fmt::join(labels, ", "));
  return fmt::format(
      "the control is still on \"{}\" — the selection did not take effect (it may be reverted by a change handler or "
      "the option is not selectable)",
      current.empty() ? "(nothing selected)" : current);
}

}  // namespace galvertine::executor
