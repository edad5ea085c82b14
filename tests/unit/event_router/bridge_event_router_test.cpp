/*
 * Drives a BridgeEventRouter with JSON notifications and reads what reaches the change logs
 * subscribed to it. A notification is matched to a route by its subscription id, checked, numbered
 * from the router's one sequence and put into that route's log. The tests tell apart notifications
 * that are ignored, those that mark a log as having lost events, and those that are delivered.
 */
#include "event_router/bridge_event_router.h"

#include <gmock/gmock.h>

#include "event_router/change_log.h"
#include "json/parse.h"
#include "json/writer.h"
#include "support/async_test.h"
#include "support/log_capture.h"

namespace galvertine::event_router {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class EventRouter : public testing::AsyncTest {
 protected:
  // The local sender goes away on return, leaving the route's copy to keep the log open. The log
  // is a structured binding, which a return statement does not move by itself, hence the
  // std::move.
  ChangeLog subscribe(std::string id) {
    auto [sender, log] = open_change_log(router.event_sequence());
    router.subscribe_bridge_event(std::move(id), {"DOM.x", sender});
    return std::move(log);
  }

  void notify(std::string_view params, std::string_view attachment = {}) {
    router.handle_bridge_event(json::parse(params).value(), attachment);
  }

  // Empties the log as it reads, so a second call shows only what came in between. Each event
  // becomes "sequence method params".
  static std::vector<std::string> drain(ChangeLog& log) {
    std::vector<std::string> events;
    while (const auto event = log.try_receive()) {
      events.push_back(fmt::format("{} {} {}", event->sequence, event->method, json::to_string(event->params)));
    }
    return events;
  }

  BridgeEventRouter router;
  testing::LogCapture logs;
};

TEST_F(EventRouter, NumbersEventsAcrossLogsAndKeepsKeysThatBridgeValuesForbid) {
  ChangeLog first = subscribe("a");
  ChangeLog second = subscribe("b");
  // Of an array only the first element is delivered, so "ignored" does not show up; an empty array
  // or an object, as below, is delivered whole.
  notify(R"({"subscriptionId":"a","event":"DOM.x","args":[{"constructor":1,"$galvertineBridge":"x"},"ignored"]})");
  notify(R"({"subscriptionId":"b","event":"DOM.x","args":[]})");
  notify(R"({"subscriptionId":"a","event":"DOM.x","args":{"n":2}})");

  // Number 2 went to the other log, so a gap in one log's numbers does not by itself mean a loss.
  EXPECT_THAT(drain(first), ElementsAre(R"(1 DOM.x {"$galvertineBridge":"x","constructor":1})", R"(3 DOM.x {"n":2})"));
  EXPECT_THAT(drain(second), ElementsAre("2 DOM.x []"));
  EXPECT_FALSE(first.has_lost_events());
}

TEST_F(EventRouter, DropsWhatNamesNoLiveSubscriptionWithoutATrace) {
  ChangeLog log = subscribe("a");
  router.handle_bridge_event(std::nullopt, "bytes");
  // An array, an id that is no string, and an id nobody subscribed: none can be tied to a log, so
  // no log is charged with a loss.
  for (const auto* params :
       {R"(["a"])", R"({"subscriptionId":1})", R"({"subscriptionId":"z","event":"E","args":[]})"}) {
    notify(params, "bytes");
  }
  EXPECT_TRUE(log.is_empty());
  EXPECT_FALSE(log.has_lost_events());
  EXPECT_THAT(logs.messages(), IsEmpty());
}

TEST_F(EventRouter, ABadNotificationCountsAsALossAndOnlyTheWrongEventIsLogged) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"subscriptionId":"a","event":"DOM.x","args":[]})", "bytes"},
      {R"({"subscriptionId":"a","event":"DOM.x","args":[],"more":1})", ""},
      {R"({"subscriptionId":"a","event":"DOM.x","arguments":[]})", ""},
      {R"({"subscriptionId":"a","event":7,"args":[]})", ""},
      {R"({"subscriptionId":"a","event":"DOM.y","args":[]})", ""},
  };
  for (const auto& [params, attachment] : cases) {
    // Subscribing "a" again replaces the previous route, so each case starts with a log that has
    // lost nothing.
    ChangeLog log = subscribe("a");
    notify(params, attachment);
    EXPECT_TRUE(log.is_empty() && log.has_lost_events()) << params;
  }
  // A rejected notification takes no number, unlike one that finds its log full.
  EXPECT_EQ(router.event_sequence().current(), 0U);
  EXPECT_THAT(logs.messages(), ElementsAre("managed CDP subscription delivered the wrong event"));
}

TEST_F(EventRouter, AFullLogLosesTheEventButUsesUpItsNumber) {
  ChangeLog log = subscribe("a");
  // Sends one more than the log holds. The check comes before each send, so the loss may appear
  // only after the last one.
  for (std::size_t sent = 0; sent <= kChangeLogCapacity; ++sent) {
    ASSERT_FALSE(log.has_lost_events());
    notify(R"({"subscriptionId":"a","event":"DOM.x","args":[{}]})");
  }
  EXPECT_TRUE(log.has_lost_events());
  EXPECT_EQ(drain(log).size(), kChangeLogCapacity);
  EXPECT_EQ(router.event_sequence().current(), kChangeLogCapacity + 1);
}

TEST_F(EventRouter, ALogClosesWhenItsLastRouteIsRemovedOrReplaced) {
  auto [sender, log] = open_change_log(router.event_sequence());
  EXPECT_TRUE(router.subscribe_bridge_event("a", {"DOM.x", sender}));
  // The sender is moved here, so from now on only the two routes keep the log open.
  EXPECT_TRUE(router.subscribe_bridge_event("b", {"DOM.x", std::move(sender)}));
  notify(R"({"subscriptionId":"a","event":"DOM.x","args":[1]})");

  router.unsubscribe_bridge_event("a");
  router.unsubscribe_bridge_event("unknown");
  EXPECT_FALSE(log.is_closed());
  // False tells that the id already had a route. Replacing it drops the last sender of the first
  // log, which closes it.
  EXPECT_FALSE(router.subscribe_bridge_event("b", {"DOM.x", open_change_log(router.event_sequence()).sender}));
  EXPECT_TRUE(log.is_closed());

  notify(R"({"subscriptionId":"b","event":"DOM.x","args":[2]})");
  // A closed log still gives out what it received before; the second event went to the route that
  // took over "b".
  EXPECT_THAT(drain(log), ElementsAre("1 DOM.x 1"));
}

}  // namespace
}  // namespace galvertine::event_router
