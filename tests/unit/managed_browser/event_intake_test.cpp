#include "managed_browser/browser_fixture.h"
#include "managed_browser/events/hook_resources.h"
#include "managed_browser/ingress/event_names.h"

namespace galvertine::managed_browser {
namespace {

class EventIntake : public BrowserTest {
 protected:
  EventIntake() { attach("S"); }

  // The pump does not run meanwhile.
  void queue_frame_events(int count) {
    for (int sent = 0; sent < count; ++sent) chrome.emit("S", "Page.frameDetached", json::Object{{"frameId", "f"}});
  }

  std::vector<std::string> codes() const { return session.settlement->codes(); }
  std::size_t refresh_count() const { return sdk.count("DOM.getDocument") - 1; }

  ManagedSessionBrowser session = provision();
};

TEST_F(EventIntake, SettlementEventsDoNotWaitForABusyPump) {
  sdk.on("bridge/createFlatCdpSession", SdkAnswer::hold());
  attach("slow");
  emit("S", "Network.webTransportCreated", parsed(R"({"transportId":"t","url":{"__proto__":1}})"));
  EXPECT_EQ(session.settlement->count_pending_requests(), 1U);
}

TEST_F(EventIntake, AFullQueueWarnsThenDropsButNeverClosesTheBrowser) {
  queue_frame_events(384);
  EXPECT_THAT(logs.messages(), IsEmpty());
  queue_frame_events(1);
  EXPECT_EQ(logged("managed event queue is running hot", "remaining"), "127");
  queue_frame_events(127);
  EXPECT_THAT(codes(), Not(Contains("cdp.ingress-overflow")));

  queue_frame_events(1);
  EXPECT_THAT(codes(), Contains("cdp.ingress-overflow"));
  emit("S", "DOM.documentUpdated", json::Object());
  EXPECT_EQ(refresh_count(), 0U);
  emit("S", "DOM.documentUpdated", json::Object());
  EXPECT_EQ(refresh_count(), 1U);
  EXPECT_EQ(sdk.count("Browser.close"), 0U);
}

TEST_F(EventIntake, RefreshesOfTheDomAreMergedWhileOneIsQueued) {
  sdk.on("DOM.getDocument", SdkAnswer::hold());
  const std::uint64_t generation = session.settlement->activity_mark().generation;
  for (int sent = 0; sent < 3; ++sent) emit("S", "DOM.documentUpdated", json::Object());
  EXPECT_EQ(session.settlement->activity_mark().generation, generation + 3);

  advance(3s);
  EXPECT_EQ(logged("managed DOM event coverage could not be refreshed", "error"),
            "timed out waiting for DOM.getDocument");
  EXPECT_THAT(codes(), Contains("cdp.dom-tree-refresh-failed"));
  advance(10s);
  EXPECT_EQ(refresh_count(), 2U);
}

TEST_F(EventIntake, UntrustedEventsAreEachLoggedAndCloseTheBrowserOnce) {
  json::Object notification = chrome.notification("cdp1", "Tracing.bufferUsage", json::Object());
  router.handle_bridge_event(notification, "bytes");
  notification.erase("args");
  router.handle_bridge_event(notification, {});
  EXPECT_THAT(codes(), Not(Contains("cdp.ingress-projection-failed")));
  emit("S", "Network.loadingFinished", json::Object());

  EXPECT_THAT(logs.messages(), ElementsAre("managed CDP subscription delivered unexpected binary data",
                                           "managed CDP subscription delivered an undecodable notification",
                                           "managed CDP ingress projection failed"));
  EXPECT_THAT(codes(), Contains("cdp.ingress-projection-failed"));
  EXPECT_EQ(sdk.count("Browser.close"), 1U);
}

TEST_F(EventIntake, ABrowserThatFailedClosedRefusesWhatItsPumpWouldHaveHandled) {
  forge_event();
  EXPECT_EQ(sdk.count("Browser.close"), 1U);
  queue_frame_events(1);
  EXPECT_THAT(codes(), Contains("cdp.ingress-overflow"));
}

class Subscriptions : public BrowserTest {};

TEST_F(Subscriptions, AnEventOutsideTheManagedSetUsesUpItsNumberButIsNeitherRoutedNorAskedFor) {
  BrowserServices services{sdk.peer(), router};
  const protocol::BridgeReference browser_session{"cdp9", "CDPSession"};
  HookResources hooks(services, {"browser9", "Browser"}, browser_session,
                      std::make_shared<ManagedEventQueue>(kEventQueueCapacity),
                      std::make_shared<GenerationCloseSignal>(sdk.peer(), browser_session));

  const auto refused = run(hooks.subscribe_managed_cdp_events(BrowserSession{}, {"Runtime.consoleAPICalled"}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(error_text(refused.error()),
            "managed browser policy failed: unsupported managed browser subscription: Runtime.consoleAPICalled");
  EXPECT_EQ(sdk.count("bridge/subscribe"), 0U);
  EXPECT_EQ(hooks.find_route("galvertine:1"), nullptr);

  ASSERT_TRUE(run(hooks.subscribe_managed_cdp_events(BrowserSession{}, {kAttachedToTarget})));
  EXPECT_EQ(json::View(sdk.last("bridge/subscribe").params)["subscriptionId"].string(), "galvertine:2");
}

}  // namespace
}  // namespace galvertine::managed_browser
