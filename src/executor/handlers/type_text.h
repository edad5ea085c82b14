// The "typeText" action. A final line feed submits, but only once the page shows that the rest has landed.
#pragma once

#include "executor/action_result.h"
#include "executor/execution_context.h"
#include "executor/executor_error.h"

namespace galvertine::executor {

ExecutorTask<ActionResult> execute_type_text(ExecutionContext& context, const actions::TypeText& typing);

}  // namespace galvertine::executor
