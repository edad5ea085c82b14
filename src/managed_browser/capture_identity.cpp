#include "managed_browser/capture_identity.h"

#include <memory>
#include <utility>

#include <fmt/format.h>

#include "async/spawn.h"
#include "base/scope_exit.h"
#include "protocol/bridge.h"

namespace galvertine::managed_browser {
namespace {

using protocol::BridgeReference;
using protocol::OwnedReference;

template <class T>
using IdentityResult = Result<T, DocumentIdentityError>;

DocumentIdentityError bridge_failure(const protocol::RpcError& error) {
  return {DocumentIdentityError::Kind::Bridge, error.text()};
}

DocumentIdentityError protocol_failure(std::string detail) {
  return {DocumentIdentityError::Kind::Protocol, std::move(detail)};
}

IdentityResult<OwnedReference> expect_object(protocol::RpcResult<protocol::OwnedAnswer> answer, std::string_view what) {
  if (!answer) return fail(bridge_failure(answer.error()));
  if (!answer->object) return fail(protocol_failure(fmt::format("document identity expected a {} reference", what)));
  return *std::move(answer->object);
}

IdentityResult<DocumentIdentity> read_document_identity(json::View frame_tree) {
  const json::View frame = frame_tree["frameTree"]["frame"];
  if (!frame.object()) return fail(protocol_failure("Page.getFrameTree omitted the main frame"));
  const auto id = frame["id"].non_empty_string();
  const auto loader_id = frame["loaderId"].non_empty_string();
  const auto url = frame["url"].string();
  if (!id || !loader_id || !url) {
    return fail(protocol_failure("Page.getFrameTree returned an incomplete main-frame document identity"));
  }
  return DocumentIdentity{fmt::format("cdp-loader:{}", *loader_id),
                          fmt::format("cdp-frame:{}:loader:{}", *id, *loader_id), std::string(*url)};
}

}  // namespace

Task<IdentityResult<DocumentIdentity>> capture_document_identity(protocol::RpcPeer& peer, BridgeReference page) {
  OwnedReference context =
      CO_TRY(expect_object(co_await protocol::bridge_call_owning(peer, page, "context", {}), "browser context"));
  auto session =
      expect_object(co_await protocol::bridge_call_owning(peer, context, "newCDPSession", {page}), "CDP session");
  base::ScopeExit close_if_abandoned([&] {
    if (session) async::spawn_detached(protocol::cdp_detach(peer.shared_from_this(), *std::move(session)));
  });
  co_await async::ignore_result(context.release());
  if (!session) co_return fail(session.error());

  const auto frame_tree = co_await protocol::cdp_send_lifecycle_aware(peer, page, *session, "Page.getFrameTree");
  close_if_abandoned.dismiss();
  co_await protocol::cdp_detach(peer.shared_from_this(), *std::move(session));
  if (!frame_tree) co_return fail(bridge_failure(frame_tree.error()));
  co_return read_document_identity(*frame_tree);
}

}  // namespace galvertine::managed_browser
