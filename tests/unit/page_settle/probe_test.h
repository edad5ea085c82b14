// A settlement probe whose SDK shows the recorded page, at the step that `page` names.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "page_settle/recorded_page.h"
#include "page_settle/settlement_probe.h"
#include "support/async_test.h"
#include "support/fake_sdk.h"

namespace galvertine::page_settle {

using page_bridge::SettleOutcome;
using page_bridge::SettleRequest;
using page_bridge::SettleStatus;
using testing::SdkAnswer;
using testing::SdkRequest;

inline constexpr SettleRequest kScrollStep{.quiet_window_ms = 500, .wait_bound_ms = 10'000};
inline constexpr SettleRequest kClosing{.quiet_window_ms = 500, .wait_bound_ms = 10'000, .authoritative = true};

// The handlers read `page` when they are called, so a test that assigns another step changes the
// answers that follow.
class ProbeTest : public testing::AsyncTest {
 protected:
  ProbeTest() {
    sdk.on("context", [this](const SdkRequest&) { return lend("context"); });
    sdk.on("newCDPSession", [this](const SdkRequest&) { return lend("session"); });
    // Hands the expression back as the object id, by which the next handler looks up the recorded
    // listeners.
    sdk.on("Runtime.evaluate", [](const SdkRequest& request) {
      return json::Object{{"result", json::Object{{"objectId", request.cdp_params()["expression"].copy()}}}};
    });
    sdk.on("DOMDebugger.getEventListeners", [this](const SdkRequest& request) {
      return recorded(page)["listeners"][*request.cdp_params()["objectId"].string()].copy();
    });
    sdk.on("DOMSnapshot.captureSnapshot", [this](const SdkRequest&) { return recorded(page)["snapshot"].copy(); });
    sdk.on("Accessibility.getFullAXTree", [this](const SdkRequest&) { return recorded(page)["accessibility"].copy(); });
    sdk.on("DOM.describeNode", SdkAnswer::parsed(R"({"node":{"backendNodeId":8,"nodeName":"BODY"}})"));
    sdk.on("Performance.getMetrics", SdkAnswer::parsed(R"({"metrics":[7,{"name":"TaskDuration","value":0}]})"));
    // The page has been quiet for a second.
    coordinator->ingest_settlement_event("main", "Target.attachedToTarget", json::Object{{"type", "page"}},
                                         base::now() - 1s);
    coordinator->drain_page_changes();
  }

  ProbeSetup setup() { return {.peer = sdk.shared_peer(), .page = {"page", "Page"}, .coordinator = coordinator}; }

  // A new reference, which the probe has to give back.
  SdkAnswer lend(std::string kind) {
    // The number is the count before this one, so ids run on over both kinds, as in context0,
    // session1. A test can compare `lent` with what the probe released.
    lent.push_back(kind + std::to_string(lent.size()));
    return protocol::BridgeReference{lent.back(), kind};
  }

  static SdkAnswer refusal() { return SdkAnswer::error("BRIDGE_ERROR"); }

  TraceAdmission admit(CapturePurpose purpose, base::Duration time_left = 5min) {
    return run(probe->admit_trace_capture(purpose, base::from_now(time_left)));
  }

  // Expects an outcome; a test of a failing settlement has to ask the probe itself.
  SettleOutcome settle(const SettleRequest& request) { return run(probe->settle_action_boundary(request)).value(); }

  // The id is the same each time, so a later loadingFinished ends the request that
  // requestWillBeSent began.
  void network_event(std::string_view name) {
    coordinator->ingest_settlement_event("main", fmt::format("Network.{}", name), json::Object{{"requestId", "1"}});
  }

  // Moves the page on as the nth picture from now is begun; the first is 1.
  void change_page_before_picture(std::size_t picture, std::string step) {
    // A picture starts by asking for a context, so the step changes before any of its contents are
    // read. With two pictures taken, a `picture` of 1 makes the third one due. Returning nothing
    // leaves the answer to the handler set in the constructor.
    sdk.on("context", [this, step, due = pictures() + picture](const SdkRequest&) -> std::optional<SdkAnswer> {
      if (pictures() == due) page = step;
      return std::nullopt;
    });
  }

  std::size_t pictures() const { return sdk.count("context"); }

  testing::FakeSdk sdk;
  std::string page = "initial";
  std::vector<std::string> lent;
  std::shared_ptr<SettlementCoordinator> coordinator = std::make_shared<SettlementCoordinator>();
  // Must stay the last member: setup() uses the SDK and the coordinator, which are built before it
  // in this order and destroyed after it.
  std::unique_ptr<SettlementProbe> probe = std::make_unique<SettlementProbe>(setup());
};

}  // namespace galvertine::page_settle
