// From the service's description of an element to an object in the SDK process that stands for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/execution_target.h"
#include "executor/page/page_calls.h"
#include "executor/perceived_places.h"

namespace galvertine::executor {

// What an element found for a target was held to, for it to be held to that once more at the press: a node that the
// page gave to another row in between is another element.
struct TargetIdentity {
  // What was perceived of the target, as the page's rule of the element perceived reads it.
  json::Object check;
  // The target's label, as a failure quotes it.
  std::string label;
  // The row the target was perceived in; none where it was found by its restored container, or perceived nowhere.
  std::optional<std::string> row;
  // Where that row read nothing, or what other rows of alike controls read too: the target's order among them.
  std::optional<std::int64_t> row_order;
  bool by_container = false;
};

// When an element was found to no longer stand for its target: at its lookup; as the button was to go down on it, or,
// for the element that a drag was to drop its source on, as the button was to go down on the source; as a choice
// was to be made in it; or just before or after keys were sent to it.
enum class ChangeSeen { AtLookup, AtPress, AtPressOnDropTarget, AtChoice, AtKeys };

// Where an element stands among the rows of its list: the text of its row, and its order among the alike controls whose
// rows read so, where that tells it apart.
struct RowPlace {
  std::string_view text;
  std::optional<std::int64_t> order;
};

// "in the row \"Item 3\"", or for a row that reads nothing, its place: "as the 2nd of the alike controls of its list",
// or only "as the 2nd" `after` a place named so.
std::string row_place_text(RowPlace place, std::optional<RowPlace> after = std::nullopt);

// The failure of an element that stands for the target no more: what it reads now, and where it stands.
ExecutorError target_changed(const TargetIdentity& identity, ChangeSeen when, std::string_view found, RowPlace row);

// What an element held to its target read as it was acted on, at the press or the choice, where it stood for the
// target no more; or why that could not be read then. The page scripts that act on such an element answer it.
struct SeenTarget {
  std::string found;
  std::string row;
  // A container that stands elsewhere than it was perceived.
  bool displaced = false;
  std::optional<std::int64_t> order;
  std::optional<std::string> unreadable;
  // Whether it was the element that a drag was to drop its source on, not the one pressed.
  bool destination = false;
};

json::ReadResult<SeenTarget> read_seen_target(const json::Value& value);

// The failure, of `cause`, of an element that was found to stand for its target `identity` no more, or could not be
// checked, as it was acted on `when` (at the press or the choice): the press or the choice was not made. A press told
// of a drop target (`seen.destination`) is told as one on the drop target, and `identity` is then what that was held
// to.
ExecutorError changed_as_acted_on(const TargetIdentity& identity, ChangeSeen when, const SeenTarget& seen,
                                  ExecutorError::Cause cause);

// What an action does to its target, which decides what the element found for it is held to. A control is held to
// what was perceived of it and of its row. A container is held to its place alone, its tag where it was perceived, as
// what it reads is what it scrolls through or holds, and changes by design: one that the action scrolls, and one that
// a drag drops onto where it was perceived holding other elements, as a board's column holds its cards, unless the
// page says that it is a control, whose content is its name.
enum class TargetRole { Acted, Scrolled, DroppedOnto };

// Whether the element found for a target in `role` is held to its place alone, whatever was perceived of its row.
bool is_held_to_place(TargetRole role);

// What the page's check of the element found for `target` is given where that element is held to its place alone:
// `confirm_target.js` then takes it for the target where it has the target's tag and stands at its perceived path.
json::Object place_check(const actions::ExecutionTarget& target);

// The element that an action is made on, with the locator that found it.
struct TargetElement {
  // The target's own locator, which finds the element anew on each use: what it finds then may be another row's, so an
  // attempt that must look the element up again does so by `find_target_again`.
  OwnedReference locator;
  // The element that the check found to stand for the target, the located one or the one that stands in for it; or,
  // where the locator found nothing, why not, for the action to say in its own words.
  ExecutorResult<OwnedReference> element;
  // What the element was held to, where it was held to what was perceived of the target.
  std::optional<TargetIdentity> identity;
};

// An element found by walking the shadow hosts of its target, and held to the target as the locator's is.
struct HeldElement {
  OwnedReference element;
  TargetIdentity identity;
};

// Restores the recorded scroll position of the target's container, then replays its locator plan from the page and
// takes the element that it finds, or `not_found`. Where a container was restored or the target was perceived, that
// element must stand for the target, held to it as its `role` says; if it does not, the one element of the container or
// list that does is taken in its place, from the same run of the check, and with none or several the action fails, as
// it does where the check cannot be made. Where the locator finds nothing for a target held to its row, or found in
// its restored container, the one element of its document or container that stands for it is taken, and where the page
// shows elements that answer to it but none stands alone in its row, the action fails as changed. The action is made
// on that element: the locator, used again, may find another row's.
ExecutorTask<TargetElement> find_target_element(ExecutionContext& context, const actions::ExecutionTarget& target,
                                                ExecutorError not_found = ExecutorError::element_not_found(),
                                                TargetRole role = TargetRole::Acted);

// The locator of a target for an action made through the locator itself, with the element that the check found
// standing for the target, for what the action presses or types into to be that element, held to the target.
struct TargetLocator {
  // Where the target is checked, one that finds the element that `find_target_element` would take, by its place in its
  // document or its restored container. Used again, it may find another row's.
  OwnedReference locator;
  // Where the target was checked and found: that element, and what it was held to.
  std::optional<HeldElement> held;
};

ExecutorTask<TargetLocator> build_target_locator(ExecutionContext& context, const actions::ExecutionTarget& target);

// A locator for a container that an action scrolls, held to its place as `TargetRole::Scrolled` says.
ExecutorTask<OwnedReference> build_container_locator(ExecutionContext& context,
                                                     const actions::ExecutionTarget& container);

// What the target's locator finds once more after that check, as a retry does, held to the target by the same rule:
// that element or the one that stands in for it, or the failure that says why neither does. A lookup, and one page
// call where the target is checked at all.
ExecutorTask<OwnedReference> find_target_again(ExecutionContext& context, const BridgeReference& locator,
                                               const actions::ExecutionTarget& target);

// The place where the target's element was perceived, by `PerceivedPlaces::of`; nothing without a perception. The
// context's row read again stands in for the row perceived of the target that it names.
Result<std::optional<PerceivedPlace>, UnclearPlace> perceived_place(const ExecutionContext& context,
                                                                    const actions::ExecutionTarget& target);

// What was perceived of the target, {label, tag, rowText, rowOrder, isAlike, names}, as the page's rule of the element
// perceived reads it: an element found now stands for the target by it.
json::Object perceived_target(const actions::ExecutionTarget& target, const std::optional<PerceivedPlace>& place);

// The element that stands for a target in place of `element`, which was found for it and which the page has taken out
// of its document since, as a list does that replaces a block of its rows with markup that reads alike once scrolled:
// the one element of its document, or of its restored container, that stands for the target held as `identity`, by the
// rule of a target that its locator finds nothing for. Nothing while `element` is in its document, and nothing where
// none or several stand for the target, or where the text of its row does not tell it apart, as a row that read
// nothing, or that its order alone told apart, was its node alone.
ExecutorTask<std::optional<OwnedReference>> replacement_of_removed(ExecutionContext& context,
                                                                   const BridgeReference& element,
                                                                   const TargetIdentity& identity);

// Playwright reports an element that does not appear as a time-out; should the SDK answer null, that is `not_found`.
ExecutorTask<OwnedReference> target_element_handle(ExecutionContext& context, const BridgeReference& locator,
                                                   ExecutorError not_found = ExecutorError::element_not_found());

// Whether the target may lie behind a closed shadow root, where no locator reaches: in one of its own document, or in
// one that holds a frame on its way.
bool may_need_shadow_hosts(const actions::ExecutionTarget& target);

// Finds such a target by walking its shadow hosts in the page, and in each frame on its way, which is entered through
// its owner as the walk finds it. Nothing for any other target, or when it is not there.
// What the walk finds stands for the target by the rule of the locator's element, label, tag and row, with or without a
// perception: a walk finds an element by its place alone. Where another element of its list stands for the target,
// that one is taken; where none does, or several, the lookup fails.
ExecutorTask<std::optional<HeldElement>> resolve_through_shadow_hosts(ExecutionContext& context,
                                                                      const actions::ExecutionTarget& target);

// One CSS selector for each shadow host of a DOM path, outermost first.
std::vector<std::string> shadow_host_selectors(std::string_view dom_path);

}  // namespace galvertine::executor
