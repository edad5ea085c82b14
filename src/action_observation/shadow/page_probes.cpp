#include "action_observation/shadow/page_probes.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "action_observation/dom/page_text.h"
#include "action_observation/embedded_scripts.h"
#include "base/numbers.h"
#include "browser_assets/page_scripts.h"

namespace galvertine::action_observation {
namespace {

constexpr std::string_view kTwoFrames =
    "new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true))))";

// The expression that calls one of this module's scripts.
std::string invocation(std::string_view script, std::string_view selector = {}) {
  const json::Object input{{"selector", selector},
                           {"containerSymbol", browser_assets::page_script_bundle().container_symbol}};
  return fmt::format("({})({})", script, json::to_string(input));
}

// Missing when the script threw.
json::View remote_result(json::View answer) {
  return answer["exceptionDetails"].exists() ? json::View() : answer["result"];
}

Task<json::Value> evaluate(ShadowCdpSession& session, std::string expression) {
  const json::Value answer = co_await session.read(
      "Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}, {"silent", true}});
  auto decoded = protocol::page_script_answer(remote_result(answer)["value"].copy());
  co_return decoded ? *std::move(decoded) : json::Value();
}

Task<json::Value> in_time(ShadowCdpSession& session, Task<json::Value> reading) {
  co_return (co_await session.within(kReadTimeout, std::move(reading))).value_or(json::Value());
}

Task<std::optional<ScrollPoint>> evaluate_point(ShadowCdpSession& session, std::string expression) {
  const json::Value point = co_await in_time(session, evaluate(session, std::move(expression)));
  const auto x = json::View(point)["x"].number();
  const auto y = json::View(point)["y"].number();
  if (!x || !y) co_return std::nullopt;
  co_return ScrollPoint{.x = *x, .y = *y};
}

Task<> release_object(ShadowCdpSession& session, std::string_view object_id) {
  return async::ignore_result(session.send_shadow_cdp("Runtime.releaseObject", {{"objectId", object_id}}));
}

Task<std::optional<BackendNodeId>> evaluate_node(ShadowCdpSession& session, std::string expression) {
  const json::Value answer = co_await session.read(
      "Runtime.evaluate", {{"expression", expression}, {"returnByValue", false}, {"silent", true}});
  const auto object_id = remote_result(answer)["objectId"].string();
  if (!object_id) co_return std::nullopt;
  const json::Value description = co_await session.read("DOM.describeNode", {{"objectId", *object_id}});
  co_await release_object(session, *object_id);
  co_return json::View(description)["node"]["backendNodeId"].int64();
}

// Chrome wants the point in the document, not in the viewport, and in whole pixels.
Task<std::optional<BackendNodeId>> find_node_at(ShadowCdpSession& session, double x, double y) {
  const auto whole = [](double pixels) { return base::saturating_cast<std::int64_t>(std::round(pixels)); };
  const json::Value hit = co_await session.read(
      "DOM.getNodeForLocation", {{"x", whole(x)}, {"y", whole(y)}, {"includeUserAgentShadowDOM", false}});
  const auto node = json::View(hit)["backendNodeId"].int64();
  if (!node) co_return std::nullopt;
  // A hit counts only if the page answers for the node in time. The answers are not kept: markup can hold a secret.
  for (const std::string_view command : {"DOM.describeNode", "DOM.getOuterHTML"}) {
    co_await session.read(command, {{"backendNodeId", *node}});
  }
  co_return node;
}

}  // namespace

Task<std::optional<std::string>> read_page_url(ShadowCdpSession& session) {
  const auto url = co_await session.within(kReadTimeout, evaluate(session, "location.href"));
  if (!url) co_return std::nullopt;
  co_return std::string(json::View(*url).non_empty_string().value_or("about:blank"));
}

Task<std::optional<std::string>> read_loader_id(ShadowCdpSession& session) {
  const json::Value answer = co_await in_time(session, session.read("Page.getFrameTree"));
  co_return json::View(answer).pointer("/frameTree/frame/loaderId").owned_string();
}

Task<std::optional<Viewport>> read_viewport(ShadowCdpSession& session) {
  const json::Value size =
      co_await in_time(session, evaluate(session, "({ width: window.innerWidth, height: window.innerHeight })"));
  const Viewport viewport{json::View(size)["width"].number().value_or(0),
                          json::View(size)["height"].number().value_or(0)};
  if (viewport.width <= 0 || viewport.height <= 0) co_return std::nullopt;
  co_return viewport;
}

Task<std::optional<ScrollPoint>> read_window_scroll(ShadowCdpSession& session) {
  return evaluate_point(session, "({ x: window.scrollX, y: window.scrollY })");
}

Task<std::optional<ScrollPoint>> read_scroll(ShadowCdpSession& session, std::string_view selector) {
  return selector.empty() ? read_window_scroll(session)
                          : evaluate_point(session, invocation(js::kElementScroll, selector));
}

Task<std::optional<PageGenerations>> read_page_generations(ShadowCdpSession& session, base::Duration timeout) {
  if (timeout == base::Duration::zero()) co_return std::nullopt;
  const auto answer = co_await async::with_timeout(timeout, evaluate(session, invocation(js::kPageGenerations)));
  const json::View counts = answer ? json::View(*answer) : json::View();
  const auto cssom = counts["cssom"].uint64();
  const auto listeners = counts["listeners"].uint64();
  const auto pending = counts["stylesheetReplacementsPending"].uint64();
  if (!cssom || !listeners || !pending) co_return std::nullopt;
  co_return PageGenerations{*cssom, *listeners, *pending};
}

Task<bool> await_two_frames(ShadowCdpSession& session, base::Duration timeout) {
  const auto answer = co_await async::with_timeout(
      timeout,
      session.read("Runtime.evaluate", {{"expression", kTwoFrames}, {"awaitPromise", true}, {"returnByValue", true}}));
  co_return answer && answer->is_object() && !json::View(*answer)["exceptionDetails"].exists();
}

Task<std::optional<BackendNodeId>> resolve_selector_node(ShadowCdpSession& session, std::string_view selector) {
  return session.probe(evaluate_node(session, invocation(js::kFindElement, selector)));
}

Task<std::optional<BackendNodeId>> read_focused_node(ShadowCdpSession& session) {
  return session.probe(evaluate_node(session, invocation(js::kFocusedElement)));
}

Task<std::optional<BackendNodeId>> hit_test(ShadowCdpSession& session, std::string_view selector, ScrollPoint scroll) {
  const auto point = co_await evaluate_point(session, invocation(js::kClickPoint, selector));
  if (!point) co_return std::nullopt;
  co_return co_await session.probe(find_node_at(session, point->x + scroll.x, point->y + scroll.y));
}

Task<std::optional<NodeIdentity>> resolve_node_key(ShadowCdpSession& session, BackendNodeId node) {
  const json::Value answer = co_await in_time(session, call_on_node(session, node, js::kNodeIdentity));
  // The script runs among the page's own, which can make it answer anything.
  const auto key = cut(json::View(answer)["nodeKey"].string(), kMaxNodeKeyUnits);
  if (!key) co_return std::nullopt;
  const json::View boundary = json::View(answer)["boundary"];
  co_return NodeIdentity{
      *key,
      {.is_known = boundary.is_null() || boundary.string(), .host_key = cut(boundary.string(), kMaxNodeKeyUnits)}};
}

Task<std::optional<std::string>> read_typed_value(ShadowCdpSession& session, BackendNodeId node) {
  const json::Value value = co_await in_time(session, call_on_node(session, node, js::kTypedValue));
  co_return json::View(value).owned_string();
}

Task<json::Value> call_on_node(ShadowCdpSession& session, BackendNodeId node, std::string_view function) {
  const auto resolved = co_await session.send_shadow_cdp("DOM.resolveNode", {{"backendNodeId", node}});
  const auto object_id = resolved ? json::View(*resolved)["object"]["objectId"].string() : std::nullopt;
  if (!object_id) co_return json::Value();
  const json::Value answer = co_await session.read(
      "Runtime.callFunctionOn",
      {{"objectId", *object_id}, {"functionDeclaration", function}, {"returnByValue", true}, {"silent", true}});
  co_await release_object(session, *object_id);
  co_return remote_result(answer)["value"].copy();
}

Task<std::optional<Rect>> read_content_box(ShadowCdpSession& session, BackendNodeId node) {
  const auto answer = co_await session.send_shadow_cdp("DOM.getBoxModel", {{"backendNodeId", node}});
  const json::View quad = answer ? json::View(*answer)["model"]["content"] : json::View();
  std::array<double, 8> corners{};
  if (quad.elements().size() != corners.size()) co_return std::nullopt;
  for (std::size_t at = 0; at < corners.size(); ++at) {
    const auto number = quad[at].number();
    if (!number) co_return std::nullopt;
    corners[at] = *number;
  }
  const auto [left, right] = std::minmax({corners[0], corners[2], corners[4], corners[6]});
  const auto [top, bottom] = std::minmax({corners[1], corners[3], corners[5], corners[7]});
  co_return Rect{left, top, right - left, bottom - top};
}

}  // namespace galvertine::action_observation
