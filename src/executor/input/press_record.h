// The record of where a press of the mouse arrives, armed in the element's window just before the button goes down. The
// page call that arms it checks once more that the element still stands for the target that it was held to, and the
// record's listener checks again when the button goes down: a node that the page gave to another row in between is
// not pressed, and its press is kept from the page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "executor/page/page_calls.h"
#include "executor/page/target_resolution.h"

namespace galvertine::executor {

// What a press is held to.
struct PressHold {
  // What the element pressed was held to, where it was held to a perceived target.
  std::optional<TargetIdentity> identity;
  // For a drag onto an element: that element, and what it was held to. It must still stand for its own target when the
  // button goes down, or nothing is pressed.
  std::optional<BridgeReference> destination;
  std::optional<TargetIdentity> destination_identity;
  // Whether a press that reaches another element is kept from the page as well, as a drag's is: it would carry that
  // off.
  bool keeps_stray_press = false;
};

// Why a press did not arrive: where its events went, or that it was kept from the page, as the element, or the drop
// target, no longer stood for its target when the button went down.
struct MissedArrival {
  std::optional<std::string> missed;
  std::optional<SeenTarget> withheld;
};

// Arms the record for the next press on the element, where the element, and the drop target, still stand for their
// targets; where one does not, nothing is armed and the press is not to be made.
ExecutorTask<> arm_press_record(ExecutionContext& context, const BridgeReference& element, const PressHold& hold);

// The failure of a press that was not armed, or was kept from the page, as `seen` tells of the element pressed or of
// the drop target, held to what `hold` says that each was held to.
ExecutorError changed_at_press(const PressHold& hold, const SeenTarget& seen);

// Reads the judgement of the armed record by `script`, which answers null where the press arrived.
ExecutorTask<std::optional<MissedArrival>> read_missed_arrival(ExecutionContext& context,
                                                               const BridgeReference& element, std::string_view script,
                                                               json::Object input);

}  // namespace galvertine::executor
