// The record of where a press of the mouse arrives, armed in the element's window just before the button goes down. The
// page call that arms it checks once more that the element still stands for the target that it was held to, and the
// record's listener checks again when the button goes down: a node that the page gave to another row in between is
// not pressed, and its press is kept from the page.
#pragma once

#include <optional>
#include <span>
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

// The words, in lower case, of a failed read of a press record whose document is gone: a navigation replaced it, or its
// frame was taken out of the page, as a dialog in a frame does when its button is pressed. The press did not lose such
// a record. A snippet's presses, confirmed in the SDK process, are judged by the same words.
std::span<const std::string_view> gone_document_texts();
bool record_went_with_its_document(std::string_view failure_text);

// The failure of a click whose record could not be read, as `failure_text` says, though its document stands.
ExecutorError unconfirmed_click(std::string_view failure_text);

// Reads the judgement of the armed record by `script`, which answers null where the press arrived.
ExecutorTask<std::optional<MissedArrival>> read_missed_arrival(ExecutionContext& context,
                                                               const BridgeReference& element, std::string_view script,
                                                               json::Object input);

}  // namespace galvertine::executor
