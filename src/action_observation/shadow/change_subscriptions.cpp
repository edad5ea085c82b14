#include "action_observation/shadow/change_subscriptions.h"

#include <array>

#include "action_observation/log_target.h"
#include "async/spawn.h"
#include "base/ids.h"
#include "logging/log.h"

namespace galvertine::action_observation {
namespace {

constexpr auto kChangeEvents = std::to_array<std::string_view>({
    "DOM.childNodeInserted",
    "DOM.childNodeRemoved",
    "DOM.attributeModified",
    "DOM.attributeRemoved",
    "DOM.characterDataModified",
    "DOM.childNodeCountUpdated",
    "DOM.inlineStyleInvalidated",
    "CSS.styleSheetAdded",
    "CSS.styleSheetRemoved",
    "CSS.styleSheetChanged",
    "CSS.fontsUpdated",
    "CSS.mediaQueryResultChanged",
    "CSS.pseudoElementAdded",
    "CSS.pseudoElementRemoved",
});

Task<> unsubscribe(protocol::RpcPeer& peer, std::string_view id) {
  return async::ignore_result(async::with_timeout(kReadTimeout, protocol::bridge_unsubscribe(peer, id)));
}

}  // namespace

ChangeSubscriptions::ChangeSubscriptions(protocol::RpcPeer& peer, event_router::BridgeEventRouter& router)
    : peer_(peer.shared_from_this()), router_(router), ends_(event_router::open_change_log(router.event_sequence())) {}

ChangeSubscriptions::~ChangeSubscriptions() {
  for (const std::string& id : ids_) abandon(id);
}

Task<> ChangeSubscriptions::subscribe(const protocol::BridgeReference& session) {
  for (const std::string_view event : kChangeEvents) {
    const std::string id = "obsv2:" + base::random_uuid();
    if (!router_.subscribe_bridge_event(id, {std::string(event), ends_.sender})) {
      log().mark_lost_events();
      continue;
    }
    // Listed before the SDK is asked, which may accept a request that is no longer waited for.
    ids_.push_back(id);
    const auto answer =
        co_await async::with_timeout(kReadTimeout, protocol::bridge_subscribe(*peer_, session, event, id));
    if (answer && *answer) continue;
    ids_.pop_back();
    abandon(id);
    log().mark_lost_events();
    logging::debug(kLogTarget, "change-log subscribe failed", {{"event", event}});
  }
}

Task<> ChangeSubscriptions::close() {
  for (; !ids_.empty(); ids_.pop_front()) {
    co_await unsubscribe(*peer_, ids_.front());
    router_.unsubscribe_bridge_event(ids_.front());
  }
}

void ChangeSubscriptions::abandon(const std::string& id) {
  router_.unsubscribe_bridge_event(id);
  async::spawn_detached(unsubscribe(*peer_, id));
}

}  // namespace galvertine::action_observation
