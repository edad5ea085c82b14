#include "action_observation/dom/attributes.h"

#include <string>

#include "action_observation/dom/page_text.h"

namespace galvertine::action_observation {

std::optional<std::string_view> attribute_value(const AttributeMap& attrs, std::string_view name) {
  const auto found = attrs.find(name);
  if (found == attrs.end() || !found->second) return std::nullopt;
  return *found->second;
}

bool is_sensitive_input(const AttributeMap& attrs) {
  return is_sensitive_type(attribute_value(attrs, "type")) || asks_for_secret(attribute_value(attrs, "autocomplete"));
}

AttributeMap attribute_map_from_list(json::View list) {
  AttributeMap attrs;
  for (std::size_t at = 0; at < list.elements().size(); at += 2) {
    if (const auto name = list[at].owned_string()) attrs[*name] = list[at + 1].owned_string();
  }
  if (is_sensitive_input(attrs)) attrs.erase("value");
  return attrs;
}

}  // namespace galvertine::action_observation
