// The CDP commands that put a paused target under the policy of its context. Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "managed_browser/context/context_registry.h"
#include "managed_browser/ingress/cdp_error_class.h"

namespace galvertine::managed_browser {

struct PolicyStep {
  std::string method;
  json::Object params = {};
  // A refusal which only says that the step was not needed.
  std::optional<CdpErrorClass> tolerated = {};
};

bool is_policy_target_type(std::string_view type);

// In order: emulation, auto-attach for the target's own frames and workers, and the domains that page settlement hears.
std::vector<PolicyStep> plan_policy_steps(std::string_view target_type, const ManagedContextEntry& context);

// Pauses every new page, shared worker and service worker of a browser until its policy has been applied.
json::Object build_browser_auto_attach_params();

// Chrome reports DOM changes only for nodes that it has sent, so the whole tree is asked for.
json::Object dom_get_document_params();

}  // namespace galvertine::managed_browser
