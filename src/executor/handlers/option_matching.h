// How a requested text is compared with the options of a select element. Case never matters.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace galvertine::executor {

struct SelectOptionEntry {
  std::string text;
  // The attribute: empty when the option has none.
  std::string value;
};

// The index of the first option whose text or value contains the request, or whose text the request contains.
std::optional<std::size_t> find_loose_match(std::span<const SelectOptionEntry> options, std::string_view requested);

struct SelectState {
  std::string value;
  // For each selected option its value, a NUL and its text.
  std::vector<std::string> selected;

  bool operator==(const SelectState&) const = default;
};

// Why a selection cannot have taken effect: the control is as it was, and shows none of the requested options.
std::optional<std::string> select_unchanged_reason(const SelectState& before, const SelectState& after,
                                                   std::span<const std::string> requested);

}  // namespace galvertine::executor
