// The "click" action: with the pointer, or through Playwright for an element that only its shadow hosts lead to.
#pragma once

#include "executor/action_result.h"
#include "executor/execution_context.h"
#include "executor/executor_error.h"

namespace galvertine::executor {

ExecutorTask<ActionResult> execute_click(ExecutionContext& context, const actions::Click& click);

}  // namespace galvertine::executor
