#include "page_bridge/page_bridge.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "async/pool.h"
#include "async/spawn.h"
#include "base/encoding.h"
#include "base/scope_exit.h"
#include "protocol/bridge.h"
#include "protocol/owned_reference.h"

namespace galvertine::page_bridge {

using protocol::bridge_call;
using protocol::bridge_call_owning;
using protocol::BridgeReference;
using protocol::BridgeReply;
using protocol::OwnedReference;
using protocol::ReleaseList;

namespace {

PageTask<OwnedReference> expect_object(protocol::RpcTask<protocol::OwnedAnswer> request, std::string_view label) {
  protocol::OwnedAnswer answer = CO_TRY(co_await std::move(request));
  if (!answer.object) co_return fail(PageCaptureError::unexpected_answer(label));
  co_return *std::move(answer.object);
}

PageResult<std::string> decode_screenshot(json::View answer) {
  const auto data = answer["data"].string();
  if (!data) return fail(PageCaptureError::unexpected_answer("Page.captureScreenshot result"));
  auto png = base::base64_decode(*data);
  if (!png) {
    return fail(PageCaptureError::invalid_screenshot(
        fmt::format("its {} bytes are not in the padded standard alphabet", data->size())));
  }
  return *std::move(png);
}

// The shadow roots of one document, by the browser's numbers of their nodes.
struct DocumentRoots {
  std::int64_t document = 0;
  std::vector<std::int64_t> roots;
};

// Chrome refuses to answer for a tree whose JSON nests deeper than its serializer allows (300 levels, two for each
// element level), so a deep page is read in parts of this depth.
constexpr int kTreePartDepth = 100;

// The documents of a tree with shadow roots and frames, each with the roots within it, those within other roots
// included, gathered from the parts of the tree as they are read. The roots that the browser makes for its own
// controls hold nothing of the page's.
class RootsByDocument {
 public:
  // A node below which the part that was read stops, though the node has children.
  struct Frontier {
    std::int64_t node = 0;
    std::size_t document = 0;
  };

  explicit RootsByDocument(json::View root) {
    documents_.push_back({root["backendNodeId"].int64().value_or(0), {}});
    add(root, 0);
  }

  // The part of the tree below a node of the frontier. The node came with the part above, its own shadow roots and
  // frame document too, which the browser gives again with it (the first part's node is the document, with neither).
  void add(json::View part, std::size_t document) {
    std::vector<std::pair<json::View, std::size_t>> pending{{part, document}};
    while (!pending.empty()) {
      const auto [node, in] = pending.back();
      pending.pop_back();
      if (node.get() == part.get()) {
        for (const json::View child : node["children"].elements()) pending.emplace_back(child, in);
        continue;
      }
      for (const json::View shadow : node["shadowRoots"].elements()) {
        if (shadow["shadowRootType"].string() == "user-agent") continue;
        if (const auto id = shadow["backendNodeId"].int64()) documents_[in].roots.push_back(*id);
        pending.emplace_back(shadow, in);
      }
      const auto child_count = node["childNodeCount"].int64().value_or(0);
      if (!node["children"].array() && child_count > 0) {
        if (const auto id = node["backendNodeId"].int64()) frontier_.push_back({*id, in});
      }
      for (const json::View child : node["children"].elements()) pending.emplace_back(child, in);
      if (const json::View inner = node["contentDocument"]; inner.object()) {
        documents_.push_back({inner["backendNodeId"].int64().value_or(0), {}});
        pending.emplace_back(inner, documents_.size() - 1);
      }
    }
  }

  std::optional<Frontier> next_frontier() {
    if (frontier_.empty()) return std::nullopt;
    const Frontier next = frontier_.back();
    frontier_.pop_back();
    return next;
  }

  const std::vector<DocumentRoots>& documents() const { return documents_; }

 private:
  std::vector<DocumentRoots> documents_;
  std::vector<Frontier> frontier_;
};

// The whole tree, in parts where it is too deep to be read at once.
PageTask<RootsByDocument> read_roots(protocol::RpcPeer& peer, const BridgeReference& session) {
  auto whole = co_await protocol::cdp_send(peer, session, "DOM.getDocument", {{"depth", -1}, {"pierce", true}});
  // The tree of a large page runs to megabytes: walking it and freeing it would stall the loop.
  if (whole) {
    co_return co_await async::run_on_pool(
        [tree = *std::move(whole)] { return RootsByDocument(json::View(tree)["root"]); });
  }
  const json::Value top = CO_TRY(
      co_await protocol::cdp_send(peer, session, "DOM.getDocument", {{"depth", kTreePartDepth}, {"pierce", true}}));
  RootsByDocument found{json::View(top)["root"]};
  while (const auto below = found.next_frontier()) {
    const json::Value part = CO_TRY(
        co_await protocol::cdp_send(peer, session, "DOM.describeNode",
                                    {{"backendNodeId", below->node}, {"depth", kTreePartDepth}, {"pierce", true}}));
    found.add(json::View(part)["node"], below->document);
  }
  co_return found;
}

PageTask<std::string> resolve_node(protocol::RpcPeer& peer, const BridgeReference& session, std::int64_t node) {
  const json::Value answer =
      CO_TRY(co_await protocol::cdp_send(peer, session, "DOM.resolveNode", {{"backendNodeId", node}}));
  const auto object = json::View(answer)["object"]["objectId"].string();
  if (!object) co_return fail(PageCaptureError::unexpected_answer("DOM.resolveNode result"));
  co_return std::string(*object);
}

// Calls `script` on the document with the number of its roots, and the roots where `objects` lists them.
PageTask<bool> call_adopt(protocol::RpcPeer& peer, const BridgeReference& session, std::string_view script,
                          const std::string& document, std::size_t count, const std::vector<std::string>& objects) {
  json::Array arguments{json::Object{{"value", count}}};
  for (const std::string& object : objects) arguments.push_back(json::Object{{"objectId", object}});
  const json::Value answer = CO_TRY(co_await protocol::cdp_send(peer, session, "Runtime.callFunctionOn",
                                                                {{"objectId", document},
                                                                 {"functionDeclaration", script},
                                                                 {"arguments", std::move(arguments)},
                                                                 {"returnByValue", true}}));
  const json::View result = json::View(answer)["result"];
  if (json::View(answer)["exceptionDetails"].object() || !result["value"].boolean()) {
    co_return fail(PageCaptureError::unexpected_answer("shadow root adoption result"));
  }
  co_return result["value"].is_true();
}

// A node that the browser cannot resolve has left the document since the tree was read, and needs no registering.
PageTask<void> adopt_in(protocol::RpcPeer& peer, const BridgeReference& session, std::string_view script,
                        const DocumentRoots& found) {
  const auto document = co_await resolve_node(peer, session, found.document);
  if (!document) co_return {};
  if (CO_TRY(co_await call_adopt(peer, session, script, *document, found.roots.size(), {}))) co_return {};
  std::vector<std::string> roots;
  for (const std::int64_t root : found.roots) {
    if (auto object = co_await resolve_node(peer, session, root)) roots.push_back(*std::move(object));
  }
  CO_TRY(co_await call_adopt(peer, session, script, *document, found.roots.size(), roots));
  co_return {};
}

}  // namespace

PageBridge::PageBridge(protocol::RpcPeer& peer, BridgeReference page, std::shared_ptr<HostSettlement> settlement)
    : peer_(peer.shared_from_this()), page_(std::move(page)), settlement_(std::move(settlement)) {}

PageBridge::PageBridge(const PageBridge& page, Frame frame) : PageBridge(page) {
  frame_ = std::move(frame);
}

PageTask<void> PageBridge::wait_for_body(std::uint64_t timeout_ms) const {
  const json::Object options{{"state", "attached"}, {"timeout", timeout_ms}};
  const BridgeReply reply =
      CO_TRY(co_await protocol::bridge_call_for_objects(*peer_, target(), "waitForSelector", {"body", options}));
  ReleaseList body(*peer_);
  body.add_if_reference(reply.value);
  co_return co_await body.release();
}

PageTask<json::Value> PageBridge::evaluate(std::string_view script, json::Value argument) const {
  protocol::BridgeArgs args;
  args.push_back(CO_TRY(protocol::decode_bridge_response(std::move(argument))));
  co_return PageResult<json::Value>(
      std::in_place, CO_TRY(co_await protocol::bridge_evaluate(*peer_, target(), script, std::move(args))));
}

void PageBridge::evaluate_in_background(std::string_view script) const {
  async::spawn_detached(async::ignore_result(protocol::bridge_evaluate(*peer_, target(), script, {json::Value()})));
}

PageTask<void> PageBridge::wait_for_timeout(std::uint64_t milliseconds) const {
  CO_TRY(co_await bridge_call(*peer_, target(), "waitForTimeout", {milliseconds}));
  co_return {};
}

PageTask<void> PageBridge::mouse_move(Point point) const {
  const Point origin = frame_ ? frame_->origin : Point();
  return call_mouse("move", origin.x + point.x, origin.y + point.y);
}

PageTask<void> PageBridge::mouse_wheel(double delta_x, double delta_y) const {
  return call_mouse("wheel", delta_x, delta_y);
}

PageTask<void> PageBridge::call_mouse(std::string_view method, double x, double y) const {
  OwnedReference mouse =
      CO_TRY(co_await expect_object(protocol::bridge_get_owning(*peer_, page_, "mouse"), "Page.mouse property"));
  CO_TRY(co_await bridge_call(*peer_, mouse, method, {x, y}));
  const auto released = co_await mouse.release();
  // A frame's scan is best effort, and not worth losing over a release.
  if (!frame_) CO_TRY(released);
  co_return {};
}

PageTask<void> PageBridge::adopt_shadow_roots(std::string_view adopt_script) const {
  OwnedReference context =
      CO_TRY(co_await expect_object(bridge_call_owning(*peer_, page_, "context", {}), "Page.context() result"));
  // A frame that shares its page's process has no session of its own; the page's reaches into its document.
  protocol::RpcResult<protocol::OwnedAnswer> opened =
      co_await bridge_call_owning(*peer_, context, "newCDPSession", {target()});
  if (frame_ && !opened) opened = co_await bridge_call_owning(*peer_, context, "newCDPSession", {page_});
  co_await async::ignore_result(context.release());
  protocol::OwnedAnswer answer = CO_TRY(std::move(opened));
  if (!answer.object) co_return fail(PageCaptureError::unexpected_answer("BrowserContext.newCDPSession() result"));
  OwnedReference session = *std::move(answer.object);
  base::ScopeExit detach_if_abandoned([&] { async::spawn_detached(protocol::cdp_detach(peer_, std::move(session))); });

  const RootsByDocument roots = CO_TRY(co_await read_roots(*peer_, session));
  PageResult<void> adopted;
  for (const DocumentRoots& found : roots.documents()) {
    adopted = co_await adopt_in(*peer_, session, adopt_script, found);
    if (!adopted) break;
  }
  detach_if_abandoned.dismiss();
  co_await protocol::cdp_detach(peer_, std::move(session));
  co_return adopted;
}

PageTask<void> PageBridge::trigger_trace(std::uint64_t budget_ms) const {
  co_return map_error(co_await settlement_->trigger_trace(budget_ms), PageCaptureError::settlement);
}

PageTask<SettleOutcome> PageBridge::settle_action_boundary(SettleRequest request) const {
  co_return map_error(co_await settlement_->settle_action_boundary(std::move(request)), PageCaptureError::settlement);
}

PageTask<void> PageHandleBridge::wait_for_load_state(std::uint64_t timeout_ms) const {
  const json::Object options{{"timeout", timeout_ms}};
  CO_TRY(co_await bridge_call(peer(), page(), "waitForLoadState", {"domcontentloaded", options}));
  co_return {};
}

PageTask<std::string> PageHandleBridge::capture_screenshot_cdp() const {
  OwnedReference context =
      CO_TRY(co_await expect_object(bridge_call_owning(peer(), page(), "context", {}), "Page.context() result"));
  OwnedReference opened = CO_TRY(co_await expect_object(bridge_call_owning(peer(), context, "newCDPSession", {page()}),
                                                        "BrowserContext.newCDPSession() result"));

  ReleaseList handles(peer());
  const BridgeReference session = handles.add(opened.detach());
  handles.add(context.detach());

  const auto answer =
      co_await protocol::cdp_send(peer(), session, "Page.captureScreenshot",
                                  {{"format", "png"}, {"fromSurface", true}, {"captureBeyondViewport", false}});
  co_await async::ignore_result(handles.release());
  if (!answer) co_return fail(answer.error());
  co_return decode_screenshot(*answer);
}

PageTask<std::string> PageHandleBridge::page_screenshot() const {
  const BridgeReply reply = CO_TRY(co_await bridge_call(peer(), page(), "screenshot", {json::Object{{"type", "png"}}}));
  if (reply.value.kind() != protocol::BridgeKind::Attachment) {
    co_return fail(PageCaptureError::unexpected_answer("Page.screenshot() result"));
  }
  co_return std::string(CO_TRY(reply.attached_bytes()));
}

}  // namespace galvertine::page_bridge
