// Reads small facts from the page. Each probe has a time limit, kReadTimeout unless it says otherwise, and gives
// nothing when it fails, runs late or gets an unusable answer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "action_observation/batch_evidence.h"
#include "action_observation/shadow/shadow_session.h"

namespace galvertine::action_observation {

// Counts of the changes that no DOM event reports.
struct PageGenerations {
  std::uint64_t cssom = 0;
  std::uint64_t listeners = 0;
  std::uint64_t stylesheet_replacements_pending = 0;

  bool operator==(const PageGenerations&) const = default;
};

// ---- The page ----

// Nothing only when it runs late; "about:blank" when it fails.
Task<std::optional<std::string>> read_page_url(ShadowCdpSession& session);
// Names the main frame's document.
Task<std::optional<std::string>> read_loader_id(ShadowCdpSession& session);
Task<std::optional<Viewport>> read_viewport(ShadowCdpSession& session);
Task<std::optional<ScrollPoint>> read_window_scroll(ShadowCdpSession& session);
// Of the element, or of the window when the selector is empty.
Task<std::optional<ScrollPoint>> read_scroll(ShadowCdpSession& session, std::string_view selector);
// Asks nothing when there is no time.
Task<std::optional<PageGenerations>> read_page_generations(ShadowCdpSession& session, base::Duration timeout);
// Whether the page drew two frames in time.
Task<bool> await_two_frames(ShadowCdpSession& session, base::Duration timeout);

// ---- One node ----

Task<std::optional<BackendNodeId>> resolve_selector_node(ShadowCdpSession& session, std::string_view selector);
// However deep in shadow trees.
Task<std::optional<BackendNodeId>> read_focused_node(ShadowCdpSession& session);
// The node that a click on the element would hit, in a window scrolled to `scroll`.
Task<std::optional<BackendNodeId>> hit_test(ShadowCdpSession& session, std::string_view selector, ScrollPoint scroll);
Task<std::optional<NodeIdentity>> resolve_node_key(ShadowCdpSession& session, BackendNodeId node);
Task<std::optional<std::string>> read_typed_value(ShadowCdpSession& session, BackendNodeId node);

// These two have no time limit, and a node that is gone is no failure to them.

// What the function returns when it is called on the node; null when that cannot be done.
Task<json::Value> call_on_node(ShadowCdpSession& session, BackendNodeId node, std::string_view function);
// In the viewport.
Task<std::optional<Rect>> read_content_box(ShadowCdpSession& session, BackendNodeId node);

}  // namespace galvertine::action_observation
