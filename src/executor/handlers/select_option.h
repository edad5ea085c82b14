// The "selectOption" action: by value, then by label, then by a loose match, and checked afterwards.
#pragma once

#include "executor/action_result.h"
#include "executor/execution_context.h"
#include "executor/executor_error.h"

namespace galvertine::executor {

ExecutorTask<ActionResult> execute_select_option(ExecutionContext& context, const actions::SelectOption& selection);

}  // namespace galvertine::executor
