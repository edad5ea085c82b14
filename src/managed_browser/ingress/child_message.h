// Reads the message that a "Target.receivedMessageFromTarget" event carries as JSON text: a reply or an event of a
// nested session, which may itself wrap a message from further down. Pure.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "managed_browser/ingress/identifiers.h"
#include "managed_browser/ingress/managed_event.h"

namespace galvertine::managed_browser {

inline constexpr std::size_t kMaxChildMessageLevels = 32;

// The event's path leads from the session that sent `text` to the one that spoke. Nothing for an event that the runtime
// does not consume. `depth` counts the levels already unwrapped.
IngressResult<std::optional<ManagedEvent>> parse_child_cdp_message(std::string_view text, std::size_t depth = 0);

}  // namespace galvertine::managed_browser
