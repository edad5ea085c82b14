// Chrome holds every new page, frame and worker paused. This applies the policy of the target's context and only then
// lets it run, so that no script sees the browser before its emulation is in force. A target that cannot be given the
// whole policy is closed instead.
#pragma once

#include "async/task.h"
#include "managed_browser/context/context_registry.h"
#include "managed_browser/ingress/managed_event.h"
#include "managed_browser/targets/child_commands.h"
#include "managed_browser/targets/target_retirement.h"

namespace galvertine::managed_browser {

struct PolicyTarget {
  AttachedTargetRecord record;
  TargetAddress address;
  // A target outside the managed contexts is resumed as it is.
  OwningContext context;
};

// `commands` and `retirement` must outlive the task.
Task<> apply_target_policy(PolicyTarget target, PendingChildResponses& commands, const TargetRetirement& retirement);

}  // namespace galvertine::managed_browser
