// The "navigate" and "goBack" actions.
#pragma once

#include "executor/action_result.h"
#include "executor/execution_context.h"
#include "executor/executor_error.h"

namespace galvertine::executor {

// Takes any URL that the browser does.
ExecutorTask<ActionResult> execute_navigate(ExecutionContext& context, const actions::Navigate& navigation);

// Judged by whether the URL changed.
ExecutorTask<ActionResult> execute_go_back(ExecutionContext& context);

}  // namespace galvertine::executor
