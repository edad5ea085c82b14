// The page's real keyboard. Keys go to whatever holds the focus.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/time.h"
#include "executor/page/page_calls.h"

namespace galvertine::executor {

// Fails unless the focus lies in `element`, or in the editing host around it, through shadow roots, or in the one
// field of the widget that `element` belongs to.
ExecutorTask<> check_focus(ExecutionContext& context, const BridgeReference& element);

// How far typing got: the characters sent, the name of the widget's field that took the last of them, if any, and
// that of the field that held the focus when typing stopped, if it takes text; and the field that the page rendered in
// place of the one typed into, if it did, which took the keys from then on.
struct KeyProgress {
  std::size_t characters = 0;
  std::string field;
  std::string focus_owner;
  std::optional<OwnedReference> replacement;
};

// Types `text` at a person's pace, a line feed as Enter, and stops as soon as the focus has left `element`, so that
// nothing is typed into another field. What was typed until then stays, and `progress` tells how much that was.
//
// With `perceived`, what was perceived of the target (`perceived_target`), typing follows a focus that has moved into
// the field that the page rendered anew in place of the one typed into, where that field alone stands for the target by
// the rule of the target check; a focus in any other field stops it as before. Without it too, typing follows a focus
// that went on from the field, once the page took the field away, into one that it put in the field's place. The check
// reads the focus itself, in the one page call that is made only once the focus has left the field.
ExecutorTask<> press_keys(ExecutionContext& context, const BridgeReference& element, std::string_view text,
                          KeyProgress& progress, const std::optional<json::Object>& perceived = std::nullopt);
ExecutorTask<> press_keys(ExecutionContext& context, const BridgeReference& element, std::string_view text);

// Presses keys and shortcuts by Playwright's names for them, with `pause` after each.
ExecutorTask<> press_named_keys(ExecutionContext& context, std::span<const std::string_view> keys,
                                base::Duration pause = {});

}  // namespace galvertine::executor
