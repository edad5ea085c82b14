// Carries out the decision service's actions in the page, with real input events and through the SDK alone.
//
// The executor watches neither a deadline nor a cancellation signal: destroy its task to stop it, and no further input
// is sent. However the task ends, every SDK object that it obtained is released.
#pragma once

#include <vector>

#include "actions/execution_action.h"
#include "async/task.h"
#include "executor/action_result.h"
#include "executor/execution_context.h"

namespace galvertine::executor {

// One action at a time for each context. `tasks` is the operation's task list, which "updateTasks" replaces.
Task<ActionResult> execute_action(ExecutionContext& context, const actions::ExecutionAction& action,
                                  std::vector<actions::TaskItem>& tasks);

}  // namespace galvertine::executor
