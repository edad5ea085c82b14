#include "managed_browser/targets/target_retirement.h"

#include "async/spawn.h"
#include "async/timer.h"
#include "managed_browser/best_effort.h"
#include "managed_browser/browser_error.h"
#include "managed_browser/log_target.h"
#include "protocol/bridge.h"

namespace galvertine::managed_browser {
namespace {

constexpr int kLivenessAttempts = 3;
constexpr base::Duration kLivenessRetryPause = 250ms;
constexpr base::Duration kLivenessTimeout = 5s;

enum class Liveness { Gone, Live };

// The failure says why the answer, or the lack of one, settles nothing.
Result<Liveness, std::string> judge_liveness(const std::optional<protocol::RpcResult<json::Value>>& reply,
                                             std::string_view target_id) {
  if (!reply) return fail("timed out querying Target.getTargets");
  if (!*reply) return fail("Target.getTargets failed: " + error_text(reply->error()));
  const json::View result = **reply;
  if (!result.object()) return fail("Target.getTargets did not return an object");
  const json::View targets = result["targetInfos"];
  if (!targets.exists()) return fail("Target.getTargets omitted targetInfos");
  if (!targets.array()) return fail("Target.getTargets returned non-array targetInfos");
  for (const json::View target : targets.elements()) {
    if (!target.object()) return fail("Target.getTargets returned a non-object targetInfo");
    const auto id = target["targetId"].string();
    if (!id) return fail("Target.getTargets returned targetInfo without targetId");
    if (*id == target_id) return Liveness::Live;
  }
  return Liveness::Gone;
}

Task<Result<Liveness, std::string>> query_liveness(protocol::RpcPeer& peer, const protocol::BridgeReference& session,
                                                   std::string_view target_id) {
  // One empty filter matches every type of target.
  json::Object every_target{{"filter", json::Array(1, json::Object())}};
  const auto reply = co_await async::with_timeout(
      kLivenessTimeout, protocol::cdp_send(peer, session, "Target.getTargets", std::move(every_target)));
  co_return judge_liveness(reply, target_id);
}

}  // namespace

Task<> TargetRetirement::retire_managed_target(OwningContext owner, std::optional<std::string> target_id) const {
  logging::error(kLogTarget, "fail-closed: retiring a managed target and its owning context",
                 {{"target_id", target_id.value_or("unknown")}, {"closes_context", owner != nullptr}});
  if (!target_id) co_return co_await close_signal_.close_managed_browser();

  const auto reply = co_await async::with_timeout(kTeardownStepTimeout, close_target(*target_id));
  const bool is_confirmed = reply && *reply && json::View(**reply)["success"].is_true();
  if (!is_confirmed) co_return co_await escalate_if_live(*target_id);
  if (owner) co_await best_effort(protocol::bridge_call(peer_, owner->context, "close"));
}

void TargetRetirement::spawn_target_close(const std::string& target_id) const {
  async::spawn_detached(best_effort(close_target(target_id)));
}

protocol::RpcTask<json::Value> TargetRetirement::close_target(const std::string& target_id) const {
  return protocol::cdp_send(peer_, browser_session_, "Target.closeTarget", {{"targetId", target_id}});
}

Task<> TargetRetirement::escalate_if_live(const std::string& target_id) const {
  auto liveness = co_await query_liveness(peer_, browser_session_, target_id);
  for (int attempt = 1; !liveness && attempt < kLivenessAttempts; ++attempt) {
    co_await async::sleep_for(kLivenessRetryPause);
    liveness = co_await query_liveness(peer_, browser_session_, target_id);
  }

  if (!liveness) {
    logging::warn(kLogTarget, "target liveness inconclusive after unconfirmed target close; leaving the target paused",
                  {{"target_id", target_id}, {"error", liveness.error()}});
  } else if (*liveness == Liveness::Live) {
    logging::error(kLogTarget, "target remained live after unconfirmed target close", {{"target_id", target_id}});
    co_await close_signal_.close_managed_browser();
  }
}

}  // namespace galvertine::managed_browser
