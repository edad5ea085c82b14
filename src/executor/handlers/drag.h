// The "drag" action: a real press, move and release, onto another element or by an offset. It succeeds only when
// something in the page can be seen to have changed.
#pragma once

#include "executor/action_result.h"
#include "executor/execution_context.h"
#include "executor/executor_error.h"

namespace galvertine::executor {

ExecutorTask<ActionResult> execute_drag(ExecutionContext& context, const actions::Drag& drag);

}  // namespace galvertine::executor
