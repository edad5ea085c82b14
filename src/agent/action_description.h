// One-line descriptions of actions, such as `click("Save")`, for progress notifications and the log.
#pragma once

#include <string>

#include "actions/execution_action.h"

namespace galvertine::agent {

std::string describe_action(const actions::ExecutionAction& action);

// The same, but with the length of a typed text in place of the text, which may be a password.
std::string describe_action_for_log(const actions::ExecutionAction& action);

}  // namespace galvertine::agent
