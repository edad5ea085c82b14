// The "executeCode" action: runs a snippet of Playwright code from the decision service in the SDK process.
//
// The snippet is screened for a few substrings first, which keeps a well-meaning model to the task. That is no sandbox:
// whoever writes the snippet can do whatever the SDK process can.
#pragma once

#include "executor/action_result.h"
#include "executor/execution_context.h"
#include "executor/executor_error.h"

namespace galvertine::executor {

ExecutorTask<ActionResult> execute_code(ExecutionContext& context, const actions::ExecuteCode& snippet);

}  // namespace galvertine::executor
