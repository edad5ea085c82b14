// From the service's description of an element to an object in the SDK process that stands for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/execution_target.h"
#include "executor/page/page_calls.h"
#include "executor/perceived_places.h"

namespace galvertine::executor {

// Restores the recorded scroll position of the target's container, then replays its locator plan from the page. Where
// it restored one, what the locator finds must still answer to the target's label and tag; if it does not, the one
// element of the container that does is located in its place, once it has been checked as the first was, and with none
// or several the action fails.
ExecutorTask<OwnedReference> build_target_locator(ExecutionContext& context, const actions::ExecutionTarget& target);

// An element that the target's locator finds once more after that check, as a retry does, must stand for the target by
// the same rule; nothing stands in for it here, and with another the action fails. One page call, where the target was
// checked at all.
ExecutorTask<> confirm_found_again(ExecutionContext& context, const BridgeReference& element,
                                   const actions::ExecutionTarget& target);

// The place where the target's element was perceived, by `PerceivedPlaces::of`; nothing without a perception.
Result<std::optional<PerceivedPlace>, UnclearPlace> perceived_place(const ExecutionContext& context,
                                                                    const actions::ExecutionTarget& target);

// What was perceived of the target, {label, tag, rowText, isAlike}, as the page's rule of the element perceived reads
// it: an element found now stands for the target by it.
json::Object perceived_target(const actions::ExecutionTarget& target, const std::optional<PerceivedPlace>& place);

// Playwright reports an element that does not appear as a time-out; should the SDK answer null, that is `not_found`.
ExecutorTask<OwnedReference> target_element_handle(ExecutionContext& context, const BridgeReference& locator,
                                                   ExecutorError not_found = ExecutorError::element_not_found());

// Whether the target may lie in a closed shadow root of the top document, where no locator reaches.
bool may_need_shadow_hosts(const actions::ExecutionTarget& target);

// Finds such a target by walking its shadow hosts in the page. Nothing for any other target, or when it is not there.
ExecutorTask<std::optional<OwnedReference>> resolve_through_shadow_hosts(ExecutionContext& context,
                                                                         const actions::ExecutionTarget& target);

// One CSS selector for each shadow host of a DOM path, outermost first.
std::vector<std::string> shadow_host_selectors(std::string_view dom_path);

}  // namespace galvertine::executor
