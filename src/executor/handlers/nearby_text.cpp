/*
 * Asks a page script for the short texts around an element and works out how two such readings
 * differ. The reading taken before and the one taken after go into the comparison, whose summary
 * is a single sentence.
 */
#include "executor/handlers/nearby_text.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "executor/embedded_scripts.h"

namespace galvertine::executor {
namespace {

using Texts = std::vector<std::string>;

constexpr int kRadiusPx = 200;
constexpr int kMaxSnippets = 5;
constexpr int kMaxWordsPerSnippet = 10;
constexpr std::size_t kMaxChangesNamed = 2;

// Takes its list by value, so that the caller's reading stays whole for the second comparison.
Texts without(Texts texts, const Texts& unwanted) {
  std::erase_if(texts, [&](const std::string& text) { return std::ranges::find(unwanted, text) != unwanted.end(); });
  return texts;
}

std::string_view at_or_empty(const Texts& texts, std::size_t index) {
  return index < texts.size() ? texts[index] : std::string_view();
}

}  // namespace

Task<std::optional<Texts>> read_nearby_text(ExecutionContext& context, const BridgeReference& element) {
  const json::Object limits = {{"radius", kRadiusPx}, {"maxSnippets", kMaxSnippets}, {"maxWords", kMaxWordsPerSnippet}};
  // A failed call and a script that answers null both end as nothing.
  co_return (co_await read_script<std::optional<Texts>>(context, element, js::kNearbyText, {limits}))
      .value_or(std::nullopt);
}

NearbyTextChanges::NearbyTextChanges(const std::optional<Texts>& before, const std::optional<Texts>& after) {
  if (!before || !after) return;
  compared_ = true;
  // Compared by whole text, without regard to place or number: a text that only moved, or shows
  // once instead of twice, counts as unchanged.
  removed_ = without(*before, *after);
  added_ = without(*after, *before);
}

std::string NearbyTextChanges::summary() const {
  // Must come before any(), which is false for readings that were not compared too.
  if (!compared_) return " Nearby text could not be read, so it was not compared.";
  if (!any()) return " No nearby text changed.";
  // Paired by position, the shorter list filled up with empty text: "3" removed and "4", "5" added
  // give "3" → "4"; "" → "5".
  const std::size_t named = std::min(std::max(removed_.size(), added_.size()), kMaxChangesNamed);
  Texts changes;
  for (std::size_t index = 0; index < named; ++index) {
    changes.push_back(fmt::format("\"{}\" → \"{}\"", at_or_empty(removed_, index), at_or_empty(added_, index)));
  }
  return fmt::format(" Nearby text changed: {}", fmt::join(changes, "; "));
}

}  // namespace galvertine::executor
