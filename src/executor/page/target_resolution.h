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

// The element that an action is made on, with the locator that found it.
struct TargetElement {
  // Finds the element anew on each use, for an attempt that must look it up again.
  OwnedReference locator;
  // The element that the locator found and that was checked to stand for the target; or, where the locator found
  // nothing, why not, for the action to say in its own words.
  ExecutorResult<OwnedReference> element;
};

// Restores the recorded scroll position of the target's container, then replays its locator plan from the page and
// takes the element that it finds, or `not_found`. Where a container was restored or the target was perceived, that
// element must stand for the target; if it does not, the one element of the container or list that does is taken in
// its place, once it has been checked as the first was, and with none or several the action fails, as it does where
// the check cannot be made. The action is made on that element: the locator, used again, may find another row's.
ExecutorTask<TargetElement> find_target_element(ExecutionContext& context, const actions::ExecutionTarget& target,
                                                ExecutorError not_found = ExecutorError::element_not_found());

// The locator of `find_target_element`, for an action made through the locator itself.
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
