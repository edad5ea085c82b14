/*
 * Turns the flat name and value lists of CDP into attribute maps, dropping the value of sensitive
 * inputs on the way.
 */
#include "action_observation/dom/attributes.h"

#include <string>

#include "action_observation/dom/page_text.h"

namespace galvertine::action_observation {

// An attribute that is missing and one stored without a value both give nullopt. The view points
// into `attrs`.
std::optional<std::string_view> attribute_value(const AttributeMap& attrs, std::string_view name) {
  const auto found = attrs.find(name);
  if (found == attrs.end() || !found->second) return std::nullopt;
  return *found->second;
}

bool is_sensitive_input(const AttributeMap& attrs) {
  return is_sensitive_type(attribute_value(attrs, "type")) || asks_for_secret(attribute_value(attrs, "autocomplete"));
}

namespace {

// `item` answers the item at an index of a list of `count`, or nothing past its end.
template <class Item>
AttributeMap pair_up(std::size_t count, Item item) {
  AttributeMap attrs;
  for (std::size_t at = 0; at < count; at += 2) {
    if (auto name = item(at)) attrs[*std::move(name)] = item(at + 1);
  }
  // This waits until all pairs are in, since the attributes that make an input sensitive may come
  // after its value.
  if (is_sensitive_input(attrs)) attrs.erase("value");
  return attrs;
}

}  // namespace

AttributeMap attribute_map_from_list(json::View list) {
  return pair_up(list.elements().size(), [&](std::size_t at) { return list[at].owned_string(); });
}

AttributeMap attribute_map_from_items(std::span<std::optional<std::string>> items) {
  // In a list of odd length the last name has no partner: of three items, the third is asked for
  // its value at index 3, past the end.
  return pair_up(items.size(), [&](std::size_t at) { return at < items.size() ? std::move(items[at]) : std::nullopt; });
}

}  // namespace galvertine::action_observation
