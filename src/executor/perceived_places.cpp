#include "executor/perceived_places.h"

#include <map>
#include <utility>

#include "json/view.h"

namespace galvertine::executor {
namespace {

constexpr std::string_view kRowTextKey = "rowText";

std::pair<std::string, std::string> likeness_of(json::View record) {
  return {std::string(record["tag"].string().value_or("")), std::string(record["text"].string().value_or(""))};
}

}  // namespace

PerceivedPlaces PerceivedPlaces::take_from(json::Array& elements) {
  std::map<std::pair<std::string, std::string>, int> alike;
  for (const json::Value& element : elements) {
    if (const auto likeness = likeness_of(element); !likeness.second.empty()) ++alike[likeness];
  }

  PerceivedPlaces places;
  for (json::Value& element : elements) {
    json::Object* record = element.if_object();
    if (record == nullptr) continue;
    const json::Value row_text = json::take(*record, kRowTextKey);
    record->erase(kRowTextKey);
    const json::View view(element);
    const auto selector = view["selector"].string();
    if (!selector || selector->empty()) continue;
    const auto likeness = likeness_of(view);
    const auto count = alike.find(likeness);
    places.by_selector_[std::string(*selector)].push_back(
        {.container_top = view["discoveryContainerScrollTop"].number(),
         .container_left = view["discoveryContainerScrollLeft"].number(),
         .place = {.row_text = row_text.is_string() ? std::string(row_text.get_string()) : "",
                   .is_alike = count != alike.end() && count->second > 1}});
  }
  return places;
}

std::optional<PerceivedPlace> PerceivedPlaces::of(const actions::ExecutionTarget& target) const {
  const auto named = by_selector_.find(target.selector);
  if (named == by_selector_.end()) return std::nullopt;
  const auto& recipe = target.discovery_container_scroll;
  std::optional<PerceivedPlace> found;
  for (const Entry& entry : named->second) {
    const bool is_there = recipe ? entry.container_top == recipe->top && entry.container_left == recipe->left
                                 : !entry.container_top && !entry.container_left;
    if (!is_there) continue;
    if (found && found->row_text != entry.place.row_text) return std::nullopt;
    if (!found) found = entry.place;
    found->is_alike |= entry.place.is_alike;
  }
  return found;
}

}  // namespace galvertine::executor
