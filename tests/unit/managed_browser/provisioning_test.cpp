#include "async/socket.h"
#include "managed_browser/browser_fixture.h"

namespace galvertine::managed_browser {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;

class Provisioning : public BrowserTest {
 protected:
  bool proxy_is_open(std::string_view server) {
    const int port = std::stoi(std::string(server.substr(server.rfind(':') + 1)));
    return run(async::Socket::connect("127.0.0.1", static_cast<std::uint16_t>(port))).has_value();
  }

  std::string last_proxy() { return sdk.last("newContext").arg(0)["proxy"]["server"].owned_string().value_or("none"); }
};

TEST_F(Provisioning, BuildsAContextStepByStepAndTakesEverythingApartAgain) {
  sdk.on("goto", protocol::BridgeReference{"response", "Response"});
  const auto session = provision({.start_url = "https://example.test/"});

  EXPECT_THAT(calls_on("context1"), ElementsAre("addInitScript", "addInitScript", "addInitScript", "newPage"));
  EXPECT_THAT(calls_on("page1"), ElementsAre("setDefaultNavigationTimeout", "goto"));
  EXPECT_EQ(sdk.last("setDefaultNavigationTimeout").arg(0).uint64(), 60'000U);
  EXPECT_EQ(sdk.last("goto").arg(1).copy(), parsed(R"({"waitUntil":"domcontentloaded"})"));
  EXPECT_EQ(sdk.last("Target.setAutoAttach").cdp_params().copy(), parsed(R"({
      "autoAttach":true, "waitForDebuggerOnStart":true, "flatten":true,
      "filter":[{"type":"page","exclude":false}, {"type":"shared_worker","exclude":false},
                {"type":"service_worker","exclude":false}, {"exclude":true}]})"));
  EXPECT_EQ(session.browser_context_id, "ctx1");
  EXPECT_TRUE(session.settlement && session.trace);

  attach("S");
  release(session);
  EXPECT_THAT(calls_on("cdp1"),
              ElementsAre("Target.setAutoAttach", "Target.getBrowserContexts", "Target.getBrowserContexts",
                          "Tracing.start", "Tracing.end", "Target.setAutoAttach", "detach"));
  EXPECT_EQ(sdk.last("Target.setAutoAttach").target, "S");
  EXPECT_EQ(sdk.last("Target.setAutoAttach").cdp_params().copy(),
            parsed(R"({"autoAttach":false,"waitForDebuggerOnStart":false,"flatten":false})"));
  EXPECT_EQ(sdk.count("bridge/unsubscribe"), sdk.count("bridge/subscribe"));
  EXPECT_THAT(sdk.released(), ElementsAre("response", "probe", "probe", "probe", "chromium", "response", "page1",
                                          "context1", "S", "cdp1", "browser1", "chromium"));
  EXPECT_THAT(logs.messages(), IsEmpty());
}

TEST_F(Provisioning, StartsThatArriveTogetherShareOneLaunchUnlessTheirKeysDiffer) {
  const auto [first, second, headed] =
      run(async::join(provisioning(), provisioning(), provisioning({.headless = false})));
  EXPECT_EQ(first.value().generation, second.value().generation);
  EXPECT_NE(first->generation, headed.value().generation);
  EXPECT_EQ(sdk.count("newBrowserCDPSession"), 2U);
}

TEST_F(Provisioning, ANavigationOnlyContextIsNotTracedOrSettled) {
  const auto session = provision({.capability_mode = protocol::CapabilityMode::NavigationOnly, .start_url = ""});
  EXPECT_FALSE(session.settlement || session.trace);
  EXPECT_THAT(calls_on("page1"), ElementsAre("setDefaultNavigationTimeout"));
  EXPECT_EQ(sdk.count("Tracing.start"), 0U);
}

TEST_F(Provisioning, AsksAThrowawayBrowserForTheVersionThatTheExecutableDoesNotPrint) {
  chrome.set_version_output("");
  sdk.once("version", "119.0.1.2");
  EXPECT_THAT(provisioning_failure(), HasSubstr("119"));
  EXPECT_THAT(calls_on("probe"), ElementsAre("version", "close"));
  EXPECT_THAT(sdk.released(), ElementsAre("probe", "chromium"));

  sdk.once("version", "new");
  EXPECT_THAT(provisioning_failure(), EndsWith("Browser.version() did not contain a four-part Chrome version: new"));
  sdk.once("version", FakeChrome::kVersion);
  EXPECT_EQ(provisioning_failure(), "no failure");
}

TEST_F(Provisioning, AnAnswerOfTheWrongShapeFailsTheStartAndClosesWhatWasLaunched) {
  struct Case {
    std::string request;
    std::size_t nth;
    std::string_view answer;
    std::string expected;
  };
  const Case cases[] = {
      {"chromium", 1, "1", "Playwright.chromium did not return a browser-type reference for the fingerprint probe"},
      {"newPage", 1, "1", "fingerprint probe BrowserContext.newPage() did not return a Page reference"},
      {"evaluate", 1, "null", "no committed fingerprint exists for Chrome major 150"},
      {"launch", 2, "1", ": BrowserType.launch() did not return a Browser reference"},
      {"newBrowserCDPSession", 1, "1", "Browser.newBrowserCDPSession() did not return a CDPSession reference"},
      {"bridge/subscribe", 3, R"({"subscriptionId":"x"})", "bridge/subscribe returned a different subscription ID"},
      {"Target.getBrowserContexts", 1, "{}", "Target.getBrowserContexts omitted browserContextIds"},
      {"Target.getBrowserContexts", 1, R"({"browserContextIds":[1]})", "returned a non-string context ID"},
      {"Target.getBrowserContexts", 2, R"({"browserContextIds":["a","b"]})",
       "produced 2 browser context IDs instead of one"},
      {"newContext", 2, "1", ": Browser.newContext() did not return a BrowserContext reference"},
      {"newPage", 2, "1", ": BrowserContext.newPage() did not return a Page reference"},
  };
  for (const Case& each : cases) {
    sdk.clear_history();
    sdk.on(each.request, [&each, seen = std::size_t{0}](const SdkRequest&) mutable -> std::optional<SdkAnswer> {
      if (++seen != each.nth) return std::nullopt;
      return SdkAnswer::parsed(each.answer);
    });
    EXPECT_THAT(provisioning_failure(), HasSubstr(each.expected));
    for (const SdkRequest& launched : sdk.requests("newBrowserCDPSession")) {
      EXPECT_THAT(calls_on(launched.target), Contains("close")) << each.expected;
      EXPECT_THAT(sdk.released(), Contains(launched.target)) << each.expected;
    }
  }
}

TEST_F(Provisioning, AContextIdThatIsStillInUseFailsTheNewcomerAlone) {
  const auto first = provision();
  sdk.once("Target.getBrowserContexts", SdkAnswer::parsed(R"({"browserContextIds":["ctx2"]})"));
  EXPECT_THAT(provisioning_failure(), EndsWith("managed browser context ID was reused while still active"));
  attach("S");
  EXPECT_THAT(calls_on("S"), Contains("Emulation.setLocaleOverride"));
}

TEST_F(Provisioning, CancellationTakesEffectAfterTheStepUnderWayAndUndoesTheRest) {
  const std::pair<std::string, std::string> last_and_skipped[] = {
      {"evaluate", "newBrowserCDPSession"},
      {"Target.setAutoAttach", "Target.getBrowserContexts"},
      {"Tracing.start", "addInitScript"},
      {"addInitScript", "setDefaultNavigationTimeout"},
  };
  for (const auto& [last, skipped] : last_and_skipped) {
    sdk.clear_history();
    cancellation = {};
    sdk.on(last, [signal = cancellation](const SdkRequest&) { return signal.signal_cancellation(), std::nullopt; });
    EXPECT_EQ(provisioning_failure(), "request was cancelled");
    EXPECT_EQ(sdk.count(skipped), 0U) << last;
    EXPECT_EQ(sdk.count("detach"), sdk.count("newBrowserCDPSession")) << last;
  }
  sdk.clear_history();
  EXPECT_EQ(provisioning_failure(with_options("{}")), "request was cancelled");
  EXPECT_THAT(sdk.requests(), IsEmpty());
}

TEST_F(Provisioning, AGenerationThatFailsUnderACreationEndsItOnceChromeWasAskedToClose) {
  sdk.on("setDefaultNavigationTimeout", SdkAnswer::hold());
  sdk.on("Browser.close", SdkAnswer::hold());
  auto session = start(provisioning());
  forge_event();
  EXPECT_FALSE(session.done());

  advance(1s);
  EXPECT_EQ(error_text(session.result().error()),
            "managed browser policy failed: managed browser generation failed closed during session provisioning");
  EXPECT_THAT(sdk.released(), IsSupersetOf({"page1", "context1", "cdp1", "browser1"}));
}

TEST_F(Provisioning, AContextThatWillNotCloseKeepsItsProxyUntilItsBrowserGoesHoweverThatEnds) {
  const testing::ScopedEnvironment proxy("GALVERTINE_PROXY", "http://user:secret@proxy.test:8080");
  const auto stubborn = provision({.use_proxy = true});
  const std::string server = last_proxy();
  const auto other = provision();
  EXPECT_EQ(last_proxy(), "none");
  sdk.on("close", SdkAnswer::hold());

  release(stubborn);
  EXPECT_THAT(calls_on("page1"), Contains("close"));
  EXPECT_THAT(sdk.released(), Not(Contains("context1")));
  const base::Duration before = elapsed();
  release(other);
  EXPECT_EQ(elapsed() - before, 12s);
  EXPECT_THAT(sdk.released(), IsSupersetOf({"page1", "context1", "page2", "context2", "cdp1", "browser1"}));
  EXPECT_FALSE(proxy_is_open(server));
}

TEST_F(Provisioning, AReleaseThatTheSdkNeverAnswersHoldsTheTableForASecondAtMost) {
  const auto first = provision();
  bool is_closing = true;
  sdk.on("bridge/release",
         [&](const SdkRequest&) { return is_closing ? std::optional(SdkAnswer::hold()) : std::nullopt; });

  const base::Duration before = elapsed();
  release(first);
  // A second each for the context's leftovers, the hooks and Chrome's own references.
  EXPECT_EQ(elapsed() - before, 3s);
  EXPECT_THAT(sdk.released(), IsSupersetOf({"page1", "context1", "browser1", "chromium"}));
  is_closing = false;
  EXPECT_NE(provision().generation, first.generation);
}

TEST_F(Provisioning, AnEvictedGenerationTakesItsProxiesAlongAndItsSessionsLeaveTheNewOneAlone) {
  const testing::ScopedEnvironment proxy("GALVERTINE_PROXY", "socks5://user:secret@proxy.test:1080");
  const auto evicted = provision({.use_proxy = true});
  const std::string server = last_proxy();
  EXPECT_TRUE(proxy_is_open(server));
  forge_event();

  provision();
  EXPECT_FALSE(proxy_is_open(server));
  sdk.on("close", SdkAnswer::error("BRIDGE_CALL_FAILED"));
  release(evicted);
  EXPECT_THAT(sdk.released(), IsSupersetOf({"page1", "context1"}));
  EXPECT_THAT(calls_on("browser2"), Not(Contains("close")));
}

TEST_F(Provisioning, AChromeThatGoesAwayLeavesTheTableAtOnceAndItsSessionsFailUntilReleased) {
  const auto first = provision();
  const auto second = provision();
  emit("browser1", "disconnected", json::Object());
  EXPECT_TRUE(ManagedBrowserTable::has_lost_browser(first) && ManagedBrowserTable::has_lost_browser(second));
  EXPECT_THAT(sdk.released(), IsSupersetOf({"cdp1", "browser1"}));
  EXPECT_THAT(sdk.released(), Not(Contains("context1")));
  EXPECT_EQ(sdk.count("Browser.close"), 0U);

  const auto successor = provision();
  EXPECT_NE(successor.generation, first.generation);
  EXPECT_FALSE(ManagedBrowserTable::has_lost_browser(successor));
  release(first);
  release(second);
  EXPECT_THAT(sdk.released(), IsSupersetOf({"page1", "context1", "page2", "context2"}));
  EXPECT_THAT(calls_on("browser2"), Not(Contains("close")));
  EXPECT_EQ(sdk.count("bridge/unsubscribe"), sdk.count("bridge/subscribe") - 6U);
}

TEST_F(Provisioning, TellsTheEndOfAChromeThatItClosedFromOneThatWentAway) {
  // As Playwright does, the SDK reports the end of a browser before its close() resolves.
  sdk.on("close", [this](const SdkRequest& request) {
    if (request.target.starts_with("browser")) chrome.emit(request.target, "disconnected", json::Object());
    return SdkAnswer();
  });
  release(provision());
  EXPECT_THAT(logs.messages(), ElementsAre("managed browser closed by the runtime"));

  const auto session = provision();
  emit("browser2", "disconnected", json::Object());
  EXPECT_EQ(logs.events("managed browser went away; its sessions fail until they are closed").size(), 1U);
}

TEST_F(Provisioning, AFailureThatSaysChromeHasClosedHasItAskedAndAStartThatFindsItGoneLaunchesAnother) {
  const SdkAnswer closed = SdkAnswer::error("BRIDGE_CALL_FAILED", "Target page, context or browser has been closed");
  const auto first = provision();
  const std::string page_closed = "remote RPC error BRIDGE_PAGE_CLOSED: the page is closed";
  EXPECT_FALSE(run(ManagedBrowserTable::has_lost_browser(first, page_closed)));
  EXPECT_FALSE(run(ManagedBrowserTable::has_lost_browser(first, "remote RPC error BRIDGE_PAGE_CRASHED: crashed")));
  EXPECT_EQ(sdk.count("Browser.getVersion"), 1U);
  sdk.once("newContext", closed);
  EXPECT_THAT(provisioning_failure(), HasSubstr("has been closed"));
  EXPECT_EQ(sdk.count("Browser.getVersion"), 2U);

  sdk.once("newContext", closed);
  sdk.once("Browser.getVersion", closed);
  const auto successor = provision();
  EXPECT_NE(successor.generation, first.generation);
  EXPECT_TRUE(ManagedBrowserTable::has_lost_browser(first));
  EXPECT_EQ(sdk.count("newBrowserCDPSession"), 2U);
  EXPECT_THAT(sdk.released(), IsSupersetOf({"cdp1", "browser1"}));
}

TEST_F(Provisioning, AProxyWithoutCredentialsNeedsNoBridge) {
  const testing::ScopedEnvironment proxy("GALVERTINE_PROXY", "http://proxy.test:8080");
  provision({.use_proxy = true});
  EXPECT_EQ(last_proxy(), "http://proxy.test:8080");
}

}  // namespace
}  // namespace galvertine::managed_browser
