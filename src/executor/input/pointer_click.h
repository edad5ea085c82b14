// Clicks an element as a person would: brings it into view, picks a point that really reaches it, travels there,
// follows it if it moves (back into view, where it moved out of the window or out of a box that scrolls around it), and
// presses only if the point is still clear. A covered element is never clicked, and neither is a disabled control,
// which would hear nothing of it. An element held to a target that the page takes out of its document on the way, as a
// list does that gives a block of its rows anew as it is scrolled, is followed to the one element that stands for the
// target in its place, if there is one, and that one is held to the target at the press.
#pragma once

#include <cstdint>
#include <optional>

#include "actions/execution_action.h"
#include "executor/page/element_box.h"
#include "executor/page/geometry.h"
#include "executor/page/page_calls.h"
#include "executor/page/target_resolution.h"

namespace galvertine::executor {

struct ClickOffset {
  enum class Source {
    Requested,
    // The service saw a click land there, at the target's discovery scroll. The element may have shrunk since.
    Verified,
  };

  // From the element's top-left corner.
  Point point;
  Source source;
};

// The offset that the service verified for the target, if any.
std::optional<ClickOffset> verified_offset(const actions::ExecutionTarget& target);

// Where a click without an offset aims when the element turns out to be a mere wrapper.
enum class WrapperAim { NearestControl, KeepChosenPoint };

struct ClickParameters {
  std::optional<ClickOffset> offset;
  // The window's scroll position when the service found the element.
  std::optional<Point> discovery_scroll;
  WrapperAim wrapper_aim = WrapperAim::NearestControl;
  actions::ClickButton button = actions::ClickButton::Left;
  std::uint8_t click_count = 1;
  // What the element was held to, where it was: it must still stand for that target when the button goes down, or
  // nothing is pressed.
  std::optional<TargetIdentity> identity;
  // Whether the element lies in the top document, where that is known.
  ElementDocument document = ElementDocument::unknown();
};

enum class ClickAim {
  AsAsked,
  // A verified offset lay outside the element, and the click went ahead without it.
  FellBackToCentre,
};

ExecutorTask<ClickAim> click_element(ExecutionContext& context, const BridgeReference& element,
                                     ClickParameters parameters);
// Clicks the element that `find_target_element` found for the target, or fails as its lookup did. The element is held
// to what it was held to by that lookup until the press. Its document is known from the target.
ExecutorTask<ClickAim> click_target(ExecutionContext& context, const TargetElement& found,
                                    const actions::ExecutionTarget& target, ClickParameters parameters);

}  // namespace galvertine::executor
