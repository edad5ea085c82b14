#include "managed_browser/browser_fixture.h"
#include "trace_broker/trace_broker.h"

namespace galvertine::managed_browser {
namespace {

using ::testing::ElementsAreArray;

constexpr std::string_view kPolicyFailed =
    "managed target policy failed before script execution; discarding the target";
constexpr std::string_view kResume = "Runtime.runIfWaitingForDebugger";
constexpr const char* kNotTopLevel = "Command can only be executed on top-level targets";

const std::vector<std::string> kDocumentPolicy = {"Emulation.setUserAgentOverride",
                                                  "Emulation.setLocaleOverride",
                                                  "Emulation.setTimezoneOverride",
                                                  "Emulation.setDeviceMetricsOverride",
                                                  "Target.setAutoAttach",
                                                  "Page.enable",
                                                  "Network.enable",
                                                  "Page.setLifecycleEventsEnabled",
                                                  "DOM.enable",
                                                  "DOM.getDocument",
                                                  "CSS.enable",
                                                  "Animation.enable",
                                                  std::string(kResume)};

// Also plays the sessions nested under the flat session "S".
class Targets : public BrowserTest {
 protected:
  using Path = std::vector<std::string>;

  Targets() {
    sdk.on("Target.sendMessageToTarget", [this](const SdkRequest& request) {
      receive({}, request.cdp_params());
      return std::nullopt;
    });
  }

  // Has the session at `path` send an event.
  void emit_nested(const Path& path, std::string_view method, json::Value params) {
    send_up(path, {{"method", method}, {"params", std::move(params)}});
    run_until_idle();
  }

  void attach_child(std::string_view id, std::string_view type) {
    emit("S", "Target.attachedToTarget", FakeChrome::attachment(id, type, ""));
  }

  std::vector<std::string> closed_targets() const {
    std::vector<std::string> ids;
    for (const auto& request : sdk.requests("Target.closeTarget"))
      ids.emplace_back(*request.cdp_params()["targetId"].string());
    return ids;
  }

  ManagedSessionBrowser session = provision(with_options(R"({"timezoneId":"Asia/Tokyo"})"));
  // What each nested session was sent, by its id, and the commands that are refused or never answered.
  std::map<std::string, std::vector<std::string>> received;
  std::map<std::string, std::string> refusals;
  std::string unanswered;

 private:
  void receive(Path path, json::View envelope) {
    path.emplace_back(*envelope["sessionId"].string());
    const json::Value text = parsed(*envelope["message"].string());
    const json::View message = text;
    const std::string method(*message["method"].string());
    if (method == "Target.sendMessageToTarget") {
      receive(path, message["params"]);
    } else {
      received[path.back()].push_back(method);
    }
    if (method == unanswered) return;
    json::Object reply{{"id", message["id"].copy()}};
    reply[refusals.contains(method) ? "error" : "result"] =
        json::Object{{"message", refusals.contains(method) ? refusals[method] : ""}};
    send_up(path, std::move(reply));
  }

  void send_up(Path path, json::Object message) {
    json::Object params{{"sessionId", path.back()}, {"message", json::to_string(message)}};
    path.pop_back();
    if (path.empty()) return chrome.emit("S", "Target.receivedMessageFromTarget", std::move(params));
    send_up(path, {{"method", "Target.receivedMessageFromTarget"}, {"params", std::move(params)}});
  }
};

TEST_F(Targets, EachTypeGetsItsPolicyBeforeItIsResumed) {
  attach("S");
  EXPECT_THAT(calls_on("S"), ElementsAreArray(kDocumentPolicy));
  EXPECT_EQ(sdk.count("bridge/subscribe"), 6U + 40U);
  EXPECT_THAT(session.settlement->codes(), Contains("target.attached"));
  EXPECT_EQ(session.trace->resolve_trace_owner("S-target"), "ctx1");

  attach("W", "service_worker");
  EXPECT_THAT(calls_on("W"), ElementsAre("Emulation.setUserAgentOverride", "Emulation.setLocaleOverride",
                                         "Emulation.setTimezoneOverride", "Network.enable", kResume));

  provision({.capability_mode = protocol::CapabilityMode::NavigationOnly});
  attach("N", "page", "ctx2");
  EXPECT_THAT(calls_on("N"),
              ::testing::AllOf(Contains("Page.enable"), Contains(kResume), Not(Contains("Network.enable"))));

  attach("U", "page", "unmanaged");
  EXPECT_THAT(calls_on("U"), ElementsAre(kResume));
  attach("O", "other");
  EXPECT_THAT(calls_on("O"), IsEmpty());
  EXPECT_THAT(logs.messages(), ElementsAre("attached target is unpausable or of an unexpected type; leaving it alone"));
}

TEST_F(Targets, APageThatRefusesAStepIsClosedAndNeverResumed) {
  sdk.on("Emulation.setLocaleOverride",
         SdkAnswer::error("BRIDGE_CALL_FAILED", "Another locale override is already in effect"));
  sdk.on("Emulation.setDeviceMetricsOverride", SdkAnswer::error("BRIDGE_CALL_FAILED", kNotTopLevel));
  attach("S");
  EXPECT_EQ(calls_on("S").back(), "Emulation.setDeviceMetricsOverride");
  EXPECT_EQ(logged(kPolicyFailed, "error"),
            "direct CDP command Emulation.setDeviceMetricsOverride failed: child-cdp-error:metrics-top-level-only");
  EXPECT_THAT(closed_targets(), ElementsAre("S-target"));
}

TEST_F(Targets, APageThatDoesNotResumeInTimeIsClosed) {
  sdk.on(std::string(kResume), SdkAnswer::hold());
  attach("S");
  advance(3s);
  EXPECT_EQ(logged("managed target could not resume after native policy; discarding the target", "error"),
            "timed out waiting for direct CDP response to Runtime.runIfWaitingForDebugger");
  EXPECT_THAT(closed_targets(), ElementsAre("S-target"));
}

TEST_F(Targets, ASeveredTabIsSentEverythingBeforeItAnswersAndIsJudgedAfterwards) {
  for (const std::string& method : kDocumentPolicy) sdk.on(method, SdkAnswer(json::Object()).after(1s));
  const auto attach_tab = [&](std::string_view id) {
    json::Object tab = FakeChrome::attachment(id, "page");
    tab["targetInfo"].as_object().insert({{"openerId", "opener"}, {"canAccessOpener", false}});
    emit("cdp1", "Target.attachedToTarget", tab);
  };

  attach_tab("S");
  EXPECT_THAT(calls_on("S"), ElementsAreArray(kDocumentPolicy));
  sdk.once("CSS.enable", SdkAnswer::error("BRIDGE_CALL_FAILED"));
  attach_tab("T");
  advance(5s);
  EXPECT_THAT(closed_targets(), ElementsAre("T-target"));
}

TEST_F(Targets, FramesAndTheirWorkersAreReachedThroughNestedSessions) {
  refusals["Emulation.setDeviceMetricsOverride"] = kNotTopLevel;
  attach("S");
  attach_child("A", "iframe");
  emit_nested({"A"}, "Target.attachedToTarget", FakeChrome::attachment("B", "worker"));
  EXPECT_THAT(received["A"], ElementsAreArray(kDocumentPolicy));
  EXPECT_EQ(received["B"].back(), kResume);
  EXPECT_THAT(logs.messages(), IsEmpty());

  emit_nested({"A"}, "Page.frameNavigated", parsed(R"({"frame":{"id":"F","parentId":"P"}})"));
  emit_nested({"A", "B"}, "Network.requestWillBeSent", parsed(R"({"requestId":"1"})"));
  EXPECT_EQ(session.trace->resolve_trace_owner("F"), "ctx1");
  EXPECT_EQ(session.settlement->count_pending_requests(), 1U);

  emit("S", "Target.detachedFromTarget", parsed(R"({"sessionId":"A"})"));
  EXPECT_EQ(session.trace->resolve_trace_owner("F"), std::nullopt);
  EXPECT_EQ(session.settlement->count_pending_requests(), 0U);
}

TEST_F(Targets, ANestedCommandFailsOnARefusalADetachOrSilence) {
  attach("S");
  const auto last_error = [&] {
    return *json::member(logs.events(kPolicyFailed).back().fields, "error").owned_string();
  };

  refusals["Network.enable"] = "no";
  attach_child("refusing", "worker");
  EXPECT_EQ(last_error(), "child CDP command Network.enable failed: child-cdp-error:other");

  sdk.once("Target.sendMessageToTarget", SdkAnswer::error("BRIDGE_CALL_FAILED"));
  attach_child("unreachable", "worker");
  EXPECT_EQ(last_error(), "failed to deliver child CDP command Emulation.setUserAgentOverride");

  unanswered = "Emulation.setLocaleOverride";
  attach_child("silent", "iframe");
  emit_nested({"silent"}, "Target.attachedToTarget", FakeChrome::attachment("leaving", "worker"));
  emit_nested({"silent"}, "Target.detachedFromTarget", parsed(R"({"sessionId":"leaving"})"));
  EXPECT_EQ(last_error(), "child CDP target detached");
  advance(3s);
  EXPECT_EQ(last_error(), "timed out waiting for child CDP response to Emulation.setLocaleOverride");
  EXPECT_THAT(closed_targets(),
              ElementsAre("refusing-target", "unreachable-target", "leaving-target", "silent-target"));
}

TEST_F(Targets, AFrameNestedTooDeepForACommandToFitIsClosedInstead) {
  attach("S");
  emit_nested(Path(18, "outer"), "Target.attachedToTarget", FakeChrome::attachment("deep", "iframe"));
  EXPECT_EQ(sdk.count("Target.sendMessageToTarget"), 0U);
  EXPECT_THAT(closed_targets(), ElementsAre("deep-target"));
}

TEST_F(Targets, ADetachedPageIsUnhookedEvenByASilentSdkAndHeardNoMore) {
  attach("S");
  sdk.on("bridge/unsubscribe", SdkAnswer::hold());
  emit("cdp1", "Target.detachedFromTarget", parsed(R"({"sessionId":"unknown"})"));
  emit("cdp1", "Target.detachedFromTarget", parsed(R"({"sessionId":"S"})"));
  EXPECT_EQ(sdk.count("bridge/unsubscribe"), 40U);
  EXPECT_THAT(sdk.released(), Not(Contains("S")));
  advance(1s);
  EXPECT_THAT(sdk.released(), Contains("S"));

  emit("S", "Network.requestWillBeSent", parsed(R"({"requestId":"late"})"));
  EXPECT_EQ(session.settlement->count_pending_requests(), 0U);
  EXPECT_EQ(session.trace->resolve_trace_owner("S-target"), std::nullopt);
}

TEST_F(Targets, APageThatCannotBeHookedIsClosedWithItsContext) {
  json::Object running = FakeChrome::attachment("running", "page");
  running["waitingForDebugger"] = false;
  emit("cdp1", "Target.attachedToTarget", running);
  sdk.once("bridge/createFlatCdpSession", SdkAnswer::error("BRIDGE_CALL_FAILED"));
  attach("unaddressable");
  sdk.once("bridge/subscribe", SdkAnswer::error("BRIDGE_CALL_FAILED"));
  attach("deaf");

  EXPECT_THAT(closed_targets(), ElementsAre("running-target", "unaddressable-target", "deaf-target"));
  EXPECT_THAT(calls_on("context1"), Contains("close").Times(3));
  EXPECT_THAT(sdk.released(), Contains("deaf"));
  EXPECT_EQ(sdk.count(kResume) + sdk.count("Target.getTargets") + sdk.count("Browser.close"), 0U);
}

class UnconfirmedClose : public Targets {
 protected:
  void retire_target() {
    sdk.on("Target.closeTarget", json::Object{{"success", false}});
    sdk.once("bridge/createFlatCdpSession", SdkAnswer::error("BRIDGE_CALL_FAILED"));
    attach("S");
    advance(20s);
  }
};

TEST_F(UnconfirmedClose, NeedsNothingMoreWhenTheTargetIsGone) {
  sdk.on("Target.getTargets", SdkAnswer::parsed(R"({"targetInfos":[{"targetId":"another"}]})"));
  retire_target();
  EXPECT_EQ(sdk.last("Target.getTargets").cdp_params().copy(), parsed(R"({"filter":[{}]})"));
  EXPECT_THAT(calls_on("context1"), Not(Contains("close")));
  EXPECT_EQ(sdk.count("Browser.close"), 0U);
}

TEST_F(UnconfirmedClose, ClosesTheBrowserWhenTheTargetIsStillThere) {
  sdk.once("Target.getTargets", SdkAnswer::hold());
  sdk.on("Target.getTargets", SdkAnswer::parsed(R"({"targetInfos":[{"targetId":"S-target"}]})"));
  retire_target();
  EXPECT_EQ(sdk.last("Browser.close").time - sdk.last("Target.closeTarget").time, 5250ms);

  attach("later");
  EXPECT_EQ(sdk.count("bridge/createFlatCdpSession"), 1U);
}

TEST_F(UnconfirmedClose, LeavesTheTargetPausedAfterThreeUselessAnswers) {
  sdk.once("Target.getTargets", SdkAnswer::error("BRIDGE_CALL_FAILED"));
  sdk.once("Target.getTargets", json::Object());
  sdk.on("Target.getTargets", SdkAnswer::parsed(R"({"targetInfos":[7,{"targetId":"S-target"}]})"));
  retire_target();
  EXPECT_EQ(sdk.count("Target.getTargets"), 3U);
  EXPECT_EQ(logged("target liveness inconclusive after unconfirmed target close; leaving the target paused", "error"),
            "Target.getTargets returned a non-object targetInfo");
  EXPECT_EQ(sdk.count("Browser.close"), 0U);
}

TEST_F(Targets, AFrameEventWithoutAUsableIdIsASignalFromAPageAndFatalFromAChild) {
  attach("S");
  emit("S", "Page.frameDetached", parsed(R"({"frameId":7})"));
  EXPECT_THAT(session.settlement->codes(),
              ::testing::IsSupersetOf({"trace.owner-event-malformed", "page.dom-changed"}));
  EXPECT_EQ(sdk.count("Browser.close"), 0U);

  emit_nested({"A"}, "Page.frameDetached", parsed(R"({"frameId":7})"));
  EXPECT_EQ(logged("fail-closed: retiring a managed target and its owning context", "target_id"), "unknown");
  EXPECT_EQ(sdk.count("Browser.close"), 1U);
}

}  // namespace
}  // namespace galvertine::managed_browser
