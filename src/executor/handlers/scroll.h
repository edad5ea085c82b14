// The two scroll actions.
#pragma once

#include "executor/action_result.h"
#include "executor/execution_context.h"
#include "executor/executor_error.h"

namespace galvertine::executor {

// Centres an element.
ExecutorTask<ActionResult> execute_scroll_into_view(ExecutionContext& context, const actions::Scroll& scroll);

// Scrolls the given container, else the window, else the container in which the page keeps its content. Meeting a
// boundary is a success that did not act on the page.
ExecutorTask<ActionResult> execute_scroll_viewport(ExecutionContext& context, const actions::ScrollViewport& scroll);

}  // namespace galvertine::executor
