// The page's real keyboard. Keys go to whatever holds the focus.
#pragma once

#include <span>
#include <string_view>

#include "base/time.h"
#include "executor/page/page_calls.h"

namespace galvertine::executor {

// Fails unless the focus lies in `element`, or in the editing host around it, through shadow roots.
ExecutorTask<> check_focus(ExecutionContext& context, const BridgeReference& element);

// Types `text` at a person's pace, a line feed as Enter, and stops as soon as the focus has left `element`, so that
// nothing is typed into another field. What was typed until then stays.
ExecutorTask<> press_keys(ExecutionContext& context, const BridgeReference& element, std::string_view text);

// Presses keys and shortcuts by Playwright's names for them, with `pause` after each.
ExecutorTask<> press_named_keys(ExecutionContext& context, std::span<const std::string_view> keys,
                                base::Duration pause = {});

}  // namespace galvertine::executor
