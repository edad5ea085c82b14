// An element's attributes, as CDP lists them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "action_effects/observed_node.h"
#include "json/view.h"

namespace galvertine::action_observation {

using action_effects::AttributeMap;

std::optional<std::string_view> attribute_value(const AttributeMap& attrs [[clang::lifetimebound]],
                                                std::string_view name);

bool is_sensitive_input(const AttributeMap& attrs);

// Pairs up a list of names and values. The "value" of a sensitive input is left out.
AttributeMap attribute_map_from_list(json::View list);
// The same of a list read already, each item absent where it is no string; the texts are moved out of it.
AttributeMap attribute_map_from_items(std::span<std::optional<std::string>> items);

}  // namespace galvertine::action_observation
