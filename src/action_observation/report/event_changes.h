// Turns a batch's change events into changes of elements.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "action_observation/report/change_lists.h"

namespace galvertine::action_observation {

// Applies the events to the mirror, in order. Text has no key of its own, so its coming and going is a text change of
// its element, and setting `textContent`, which takes two events or more, is one change.
WindowChanges apply_change_events(DomMirror& mirror, std::span<const PendingChangeEvent> events);

// With its texts cut to their limits.
action_effects::AttributeChanged attribute_change(std::string node_key, std::string_view name,
                                                  std::optional<std::string_view> old_value,
                                                  std::optional<std::string_view> new_value);

}  // namespace galvertine::action_observation
