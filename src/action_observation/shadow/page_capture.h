// Reads the whole page, each time within kCaptureTimeout. The answers are taken apart on the pool.
#pragma once

#include <memory>
#include <string_view>

#include "action_observation/dom/dom_mirror.h"
#include "action_observation/dom/page_snapshot.h"
#include "action_observation/shadow/shadow_session.h"

namespace galvertine::action_observation {

// The "baseline" or the "final" capture of a batch. Null when it fails or runs late, which is logged under that name.
Task<std::shared_ptr<const PageSnapshot>> capture_shadow_snapshot(ShadowCdpSession& session, std::string_view name);

// The page between two actions. Null when it fails or runs late.
Task<std::shared_ptr<const PageSnapshot>> capture_action_snapshot(ShadowCdpSession& session);

// From here on the session's events name nodes as this mirror does. It is empty when the page cannot be read.
Task<DomMirror> seed_mirror(ShadowCdpSession& session);

}  // namespace galvertine::action_observation
