/*
 * Builds a TargetNodeState for one node from CDP reads that run one after another under a single
 * time limit. The state starts out as that of a detached node and gets its tag first; then the
 * page is asked whether the node is connected, and only if it is are attributes, box, style,
 * accessibility, matched rules and markup read. The helpers that take JSON views look into answers
 * that stay alive in the coroutine that made the read.
 */
#include "action_observation/shadow/target_reader.h"

#include <algorithm>
#include <array>

#include <fmt/ranges.h>
#include <utf8proc.h>

#include "action_observation/dom/page_text.h"
#include "action_observation/shadow/page_probes.h"
#include "base/text.h"
#include "logging/log.h"

namespace galvertine::action_observation {
namespace {

using action_effects::TargetPaint;

constexpr std::string_view kStateLogTarget = "action_observation_v2::target_state";
constexpr std::string_view kFocusVisible = ":focus-visible";
constexpr std::size_t kMaxPseudoPaintScalars = 240;
// The order matters: the digest joins the values in this order and carries no property names, so
// moving an entry changes the digest of unchanged paint.
constexpr auto kPseudoPaintProperties = std::to_array<std::string_view>(
    {"content", "background-color", "color", "border-top-color", "outline-color", "box-shadow", "opacity"});

// The first entry of a list whose member `key` is `wanted`.
json::View find_entry(json::View list, std::string_view key, std::string_view wanted) {
  // Without a match the result is an empty view, which callers index further without checking. An
  // entry that lacks `key` never matches.
  for (const json::View entry : list.elements()) {
    if (entry[key].string() == wanted) return entry;
  }
  return {};
}

std::optional<std::string> style_value(json::View style, std::string_view property) {
  return find_entry(style["computedStyle"], "name", property)["value"].owned_string();
}

// Judges the node's own computed style. A property that is missing does not hide the node, so an
// empty style counts as shown and callers have to rule out a failed read first. Only an opacity of
// exactly "0" hides: "0.01" is shown.
bool is_shown(json::View style) {
  const auto visibility = style_value(style, "visibility");
  return style_value(style, "display") != "none" && visibility != "hidden" && visibility != "collapse" &&
         style_value(style, "opacity") != "0";
}

// The top edge stands for the whole border. A property that the style lacks stays absent.
TargetPaint paint_of(json::View style) {
  return {
      .background_color = style_value(style, "background-color"),
      .color = style_value(style, "color"),
      .border_color = style_value(style, "border-top-color"),
      .border_width = style_value(style, "border-top-width"),
      .outline_color = style_value(style, "outline-color"),
      .outline_width = style_value(style, "outline-width"),
      .box_shadow = style_value(style, "box-shadow"),
      .opacity = style_value(style, "opacity"),
      .font_weight = style_value(style, "font-weight"),
      .text_decoration = style_value(style, "text-decoration-line"),
  };
}

std::optional<std::string> pseudo_paint_digest(json::View style) {
  std::vector<std::string> values;
  for (const std::string_view property : kPseudoPaintProperties) {
    // Missing and empty values are left out along with their separator. With only content `none`,
    // color `rgb(0, 0, 0)` and opacity `1` present, the digest is `none|rgb(0, 0, 0)|1`.
    if (auto value = style_value(style, property); value && !value->empty()) values.push_back(*std::move(value));
  }
  // A failed style read ends up here too, and so gives no digest instead of an empty one.
  if (values.empty()) return std::nullopt;
  return std::string(base::cut_scalars(fmt::to_string(fmt::join(values, "|")), kMaxPseudoPaintScalars));
}

// Text that is missing, not a string or only whitespace comes out as absent, so callers have one
// case to handle.
std::optional<std::string> trimmed(json::View text) {
  const std::string_view kept = base::trim(text.string_or(""));
  return kept.empty() ? std::nullopt : std::optional<std::string>(kept);
}

void take_accessibility(TargetNodeState& state, json::View node) {
  // Without a property list `focused` keeps the value it had. With a list that has no "focused"
  // entry it becomes false.
  if (node["properties"].array()) {
    state.focused = find_entry(node["properties"], "name", "focused")["value"]["value"].is_true();
  }
  state.name = trimmed(node["name"]["value"]);
  state.role = trimmed(node["role"]["value"]);
  // These two roles say nothing about the element, so they are treated like no role at all.
  if (state.role == "generic" || state.role == "none") state.role.reset();
}

bool continues_identifier(std::string_view text) {
  if (text.empty()) return false;
  const char32_t next = base::take_scalar(text);
  // The category is a two-letter code such as "Lu" or "Nd"; its first letter is enough to
  // recognise letters and numbers of any script.
  const char category = utf8proc_category_string(static_cast<utf8proc_int32_t>(next))[0];
  return next == '-' || next == '_' || category == 'L' || category == 'N';
}

// Each piece after the first is the text that follows one occurrence, and one that does not
// continue the identifier is enough. ".a:focus-visible .b" splits into ".a" and " .b": the space
// ends the name, so the answer is true. ":focus-visible-x" leaves "-x", a longer name, so it is
// false. Without any occurrence the range is empty, all_of() holds and the answer is false.
bool names_focus_visible(std::string_view selector) {
  const auto pieces = base::split(selector, kFocusVisible);
  return !std::all_of(pieces.begin() + 1, pieces.end(), continues_identifier);
}

bool matches_focus_visible_rule(json::View matched_styles) {
  for (const json::View match : matched_styles["matchedCSSRules"].elements()) {
    const json::View selectors = match.pointer("/rule/selectorList/selectors");
    // The entries are indices into the rule's selector list. For "a, b:focus-visible" with [0]
    // only "a" matched, so the rule does not count; with [1] it does.
    for (const json::View matching : match["matchingSelectors"].elements()) {
      const auto index = matching.uint64();
      if (index && names_focus_visible(selectors[*index]["text"].string_or(""))) return true;
    }
  }
  return false;
}

// The CSS domain knows nodes only by the ids of the session.
Task<std::optional<std::int64_t>> push_node(ShadowCdpSession& session, BackendNodeId node) {
  const json::Value answer =
      co_await session.read("DOM.pushNodesByBackendIdsToFrontend", {{"backendNodeIds", json::Array{node}}});
  // One id was sent, so the first entry is its answer. A failed read gives no id.
  co_return json::View(answer)["nodeIds"][0].int64();
}

Task<json::Value> read_computed_style(ShadowCdpSession& session, std::optional<std::int64_t> node_id) {
  // Null looks the same as a failed read, so callers need a single check; nothing is sent and no
  // failure is counted.
  if (!node_id) co_return json::Value();
  co_return co_await session.read("CSS.getComputedStyleForNode", {{"nodeId", *node_id}});
}

Task<std::optional<std::string>> read_pseudo_paint(ShadowCdpSession& session, json::View node, std::string_view type) {
  // The pseudo-element is a node of its own, listed in the description of its host. When it is not
  // listed, no command is sent.
  const auto pseudo = find_entry(node["pseudoElements"], "pseudoType", type)["backendNodeId"].int64();
  if (!pseudo) co_return std::nullopt;
  const json::Value style = co_await read_computed_style(session, co_await push_node(session, *pseudo));
  co_return pseudo_paint_digest(style);
}

Task<> read_connected_node(ShadowCdpSession& session, json::View description, TargetNodeState& state) {
  // Attributes, computed style and matched rules need this id and are skipped without it. The
  // other reads go by the backend id and are made regardless.
  const auto node_id = co_await push_node(session, state.id);
  if (node_id) {
    const json::Value answer = co_await session.read("DOM.getAttributes", {{"nodeId", *node_id}});
    state.attrs = attribute_map_from_list(json::View(answer)["attributes"]);
  }
  state.rect = co_await read_content_box(session, state.id);

  // The null check matters: is_shown() would call a failed read visible.
  if (const json::Value style = co_await read_computed_style(session, node_id); !style.is_null()) {
    state.visible = is_shown(style);
    state.paint = paint_of(style);
    state.paint->before_paint = co_await read_pseudo_paint(session, description, "before");
    state.paint->after_paint = co_await read_pseudo_paint(session, description, "after");
  }
  const json::Value tree =
      co_await session.read("Accessibility.getPartialAXTree", {{"backendNodeId", state.id}, {"fetchRelatives", false}});
  take_accessibility(state, json::View(tree)["nodes"][0]);

  logging::debug(kStateLogTarget, "shadow target state reached focus-visible read",
                 {{"backend_node_id", state.id},
                  {"connected", state.connected},
                  {"node_id", node_id},
                  {"has_box_model", state.rect.has_value()}});
  if (node_id) {
    const json::Value matched = co_await session.read("CSS.getMatchedStylesForNode", {{"nodeId", *node_id}});
    // Left unset after a failed read, since false would claim that the rules had been looked at.
    if (!matched.is_null()) state.focus_visible = matches_focus_visible_rule(matched);
  }
  const json::Value markup = co_await session.read("DOM.getOuterHTML", {{"backendNodeId", state.id}});
  state.text = html_to_text(json::View(markup)["outerHTML"].string_or(""));
}

Task<TargetNodeState> describe_target_node(ShadowCdpSession& session, BackendNodeId node) {
  TargetNodeState state = detached_target_state(node);
  const auto answer = co_await session.send_shadow_cdp("DOM.describeNode", {{"backendNodeId", node}});
  // Nothing more is asked about a node that cannot be described. This failure does not add to
  // failed_reads(), because the command does not go through read().
  if (!answer) co_return state;
  // A view into `answer`, which has to live until read_connected_node() is done with it.
  const json::View description = json::View(*answer)["node"];
  if (const auto name = description["nodeName"].string()) state.tag = base::to_ascii_lower(*name);

  const json::Value is_connected =
      co_await call_on_node(session, node, "function() { return this.isConnected === true; }");
  // A call that fails gives null, which is not true, so the node is then treated as detached.
  state.connected = json::View(is_connected).is_true();
  if (state.connected) {
    co_await read_connected_node(session, description, state);
  } else {
    logging::debug(kStateLogTarget, "shadow target detached; skipped unsafe post-detach reads",
                   {{"backend_node_id", node}});
  }
  co_return state;
}

}  // namespace

// The state is built inside the timed task, so a time-out discards everything read so far and
// counts as one failed read.
Task<std::optional<TargetNodeState>> read_target_state(ShadowCdpSession& session, BackendNodeId node) {
  return session.within(kReadTimeout, describe_target_node(session, node));
}

}  // namespace galvertine::action_observation
