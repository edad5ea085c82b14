/*
 * Drives an ActionObservationV2 through batches of page actions against a scripted SDK and checks
 * what it reports, requests, logs and releases. The fixture describes a page with a button and a
 * paragraph, and single tests override some of its answers. A full run begins the batch, resolves
 * an action's target, observes it after dispatch, finalises the batch and seals the observation,
 * in that order. The requests that the fake SDK records also supply the subscription ids through
 * which change events are fed back to the router.
 */
#include "action_observation/observer.h"

#include <ranges>

#include "action_observation/shadow/target_reader.h"
#include "action_observation/test_page.h"
#include "base/overloaded.h"
#include "support/async_test.h"
#include "support/fake_sdk.h"
#include "support/log_capture.h"

namespace galvertine::action_observation {
namespace {

using ::testing::ElementsAre;
using testing::SdkAnswer;
using testing::SdkRequest;

// The scripted DOM.describeNode answer spells this id out as 10, so the two must change together.
constexpr BackendNodeId kButton = 10;
constexpr BackendNodeId kOther = 11;

class Observer : public testing::AsyncTest {
 protected:
  Observer() {
    const TestNode document = page({element(kButton, "BUTTON"), element(kOther, "P")});
    sdk.on("context", protocol::BridgeReference{"context", "BrowserContext"});
    sdk.on("newCDPSession", protocol::BridgeReference{"session", "CDPSession"});
    sdk.on("DOM.getDocument", json::Object{{"root", cdp_node(document)}});
    sdk.on("DOMSnapshot.captureSnapshot", cdp_snapshot(document));
    sdk.on("Page.getFrameTree", SdkAnswer::parsed(R"({"frameTree": {"frame": {"loaderId": "one"}}})"));
    sdk.on("DOM.describeNode", SdkAnswer::parsed(R"({"node": {"backendNodeId": 10, "nodeName": "BUTTON"}})"));
    sdk.on("DOM.resolveNode", SdkAnswer::parsed(R"({"object": {"objectId": "object"}})"));
    sdk.on("Runtime.callFunctionOn", SdkAnswer::parsed(R"({"result": {"value": true}})"));
    sdk.on("Runtime.evaluate", SdkAnswer::parsed(R"({"result": {"objectId": "object", "value":
        {"cssom": 0, "listeners": 0, "stylesheetReplacementsPending": 0}}})"));
    // Both boxes are 10 px squares on one line, so distance_px is the distance between their
    // centres as well as between their left edges; the gap between them is 10 px less. It is read
    // at each request, which lets a test move the paragraph between two batches.
    sdk.on("DOM.getBoxModel", [this](const SdkRequest& request) {
      const double x = request.cdp_params()["backendNodeId"].int64() == kOther ? distance_px : 0;
      return json::Object{{"model", json::Object{{"content", json::Array{x, 0, x + 10, 0, x + 10, 10, x, 10}}}}};
    });
  }

  // Idling after the start lets work that is still pending finish before a test sends events or
  // counts requests.
  void begin() {
    run(observer.begin_action_batch("decision", batch));
    run_until_idle();
  }

  // Delivers the event to each matching subscription in the request history, under the id that its
  // request carried. Clearing the history after a batch has begun therefore cuts the batch off
  // from its events, and leaving it uncleared between batches addresses the earlier subscriptions
  // too.
  void emit(const ChangeLogEvent& event) {
    json::Array args;
    args.push_back(event.params);
    for (const SdkRequest& request : sdk.requests("bridge/subscribe")) {
      if (json::View(request.params)["event"].string() != event.method) continue;
      router.handle_bridge_event(
          json::Object{
              {"subscriptionId", request.params.at("subscriptionId")}, {"event", event.method}, {"args", args}},
          "");
    }
  }

  // Observes the drag while the other element changes every 100 ms.
  action_effects::ActionObservation observe_beside_a_ticker() {
    sdk.clear_history();
    begin();
    run(observer.resolve_action_target(0));
    // Started but not awaited, because the loop has to feed in changes while the observation
    // waits. The first change comes before any time passes, and the loop ends only when the
    // observation finishes by itself.
    const auto observing = start(observer.observe_after_dispatch(0, {}));
    for (int tick = 0; !observing.done(); ++tick) {
      emit(attribute_set(kOther, "tick", std::to_string(tick)));
      advance(100ms);
    }
    run(observer.finalize_action_batch());
    return observer.seal_action_observation().value().observation;
  }

  testing::LogCapture log;
  testing::FakeSdk sdk;
  event_router::BridgeEventRouter router;
  double distance_px = 121;
  std::vector<actions::BatchAction> batch{{0, actions::Drag{.target = {.selector = "button"}}}};
  // Members are initialised in the order of their declaration, so the observer must stay below the
  // sdk and the router that it is built from. It is also destroyed before them.
  ActionObservationV2 observer{
      {sdk.peer(), router, {"page", "Page"}, std::make_shared<page_settle::SettlementCoordinator>()}, "run"};
};

// The limit lies between 119 and 121 px. At 121 the ticks are ignored and the wait ends after 500
// quiet milliseconds; at 119 a tick every 100 ms keeps interrupting the quiet, which never reaches
// 500, and the wait is cut off at 1500 ms.
TEST_F(Observer, OnlyChangesNearTheTargetKeepThePageFromSettling) {
  const action_effects::ActionSettle far = observe_beside_a_ticker().actions[0].settle;
  EXPECT_TRUE(far.quiet_achieved);
  EXPECT_EQ(far.quiet_ms, 500);
  EXPECT_EQ(far.total_wait_ms, 500);

  distance_px = 119;
  const action_effects::ActionSettle near = observe_beside_a_ticker().actions[0].settle;
  EXPECT_FALSE(near.quiet_achieved);
  EXPECT_LT(near.quiet_ms, 500);
  EXPECT_EQ(near.total_wait_ms, 1500);
}

// The mirror that follows the page is let go of before the final capture; what comes after the last action's reads is
// filed all the same, and reported from the baseline's mirror.
TEST_F(Observer, EventsFiledAfterTheLastActionsReadsAreReported) {
  begin();
  run(observer.resolve_action_target(0));
  run(observer.observe_after_dispatch(0, {}));
  // The scripted snapshot goes on showing the page as it was at the start, so these records can
  // come only from the events.
  emit(inserted(kBody, kOther, element(20, "SPAN")));
  // The baseline does not know node 20, so this change can be given a key only once the insertion
  // before it has been replayed.
  emit(attribute_set(20, "data-state", "open"));
  emit(attribute_set(kButton, "data-state", "pressed"));
  emit(removed(kOther));
  run(observer.finalize_action_batch());

  const SealedObservation sealed = observer.seal_action_observation().value();
  std::vector<std::string> changes;
  for (const auto& record : sealed.observation.records) {
    changes.push_back(base::match(
        record.change, [](const action_effects::NodeAdded& c) { return "+ " + c.node.node_key; },
        [](const action_effects::NodeRemoved& c) { return "- " + c.node.node_key; },
        [](const action_effects::AttributeChanged& c) { return c.node_key + " @" + c.name; },
        [](const auto&) { return std::string("other"); }));
  }
  // An index counts siblings of the same tag: the span is span[0] although a button and a
  // paragraph stand before it.
  EXPECT_THAT(changes, ElementsAre("+ body[0]/span[0]", "body[0]/span[0] @data-state", "body[0]/button[0] @data-state",
                                   "- body[0]/p[0]"));
}

// The evaluation answers with an object id but no value. The paragraph is out of range here, so
// the wait still ends after 500 ms, yet that quiet is not accepted as a settled page.
TEST_F(Observer, APageWithoutTheContainerObjectNeverCountsAsSettled) {
  sdk.on("Runtime.evaluate", SdkAnswer::parsed(R"({"result": {"objectId": "object"}})"));
  const action_effects::ActionSettle settle = observe_beside_a_ticker().actions[0].settle;
  EXPECT_FALSE(settle.quiet_achieved);
  EXPECT_EQ(settle.total_wait_ms, 500);
}

TEST_F(Observer, TypingKeepsTheEarlierStateOnlyOfTheFieldThatHasTheFocusAfterwards) {
  batch = {{0, actions::TypeText{.target = {.selector = "button"}}}};
  const auto type_until_focus_is_on = [&](std::optional<BackendNodeId> focused) {
    sdk.clear_history();
    begin();
    run(observer.resolve_action_target(0));
    // Typing without an effect gives no reason for a report, so this change makes sure that there
    // is something to seal in all three runs.
    emit(attribute_set(kOther, "title", "typed"));
    // Set only after the target has been resolved, so that the single answer goes to the question
    // of where the focus is after typing and not to the lookup of the target. A null id stands for
    // no focused node.
    sdk.once("DOM.describeNode", json::Object{{"node", json::Object{{"backendNodeId", json::value_or_null(focused)}}}});
    run(observer.observe_after_dispatch(0, {}));
    run(observer.finalize_action_batch());
    return observer.seal_action_observation().value().observation.actions.at(0);
  };

  const auto stayed = type_until_focus_is_on(kButton);
  EXPECT_TRUE(stayed.target_before && stayed.target_after);
  EXPECT_EQ(stayed.target_identity.value().resolved_after_is_original, true);

  // The earlier state was the button's and says nothing about the field that now has the focus, so
  // it is dropped, while the later state is kept.
  const auto moved = type_until_focus_is_on(kOther);
  EXPECT_TRUE(!moved.target_before && moved.target_after);
  EXPECT_EQ(moved.target_identity.value().resolved_after_is_original, false);

  const auto lost = type_until_focus_is_on(std::nullopt);
  EXPECT_FALSE(lost.target_before || lost.target_after);
  // The log spans all three runs, so this also shows that the first two logged no such failure.
  EXPECT_EQ(log.events("shadow typed-target resolution failed").size(), 1);
}

TEST_F(Observer, AHitTestFallsBackToTheSelectorWhenItRunsLateOrTheScrollIsUnknown) {
  // The same answer serves as the point and as the window's scroll. They add up to 5.25 + 5.25 =
  // 10.5 and -1.75 - 1.75 = -3.5, which are sent as 11 and -4: halves are rounded away from zero.
  sdk.on("Runtime.evaluate",
         SdkAnswer::parsed(R"({"result": {"objectId": "object", "value": {"x": 5.25, "y": -1.75}}})"));
  sdk.on("DOM.getNodeForLocation", json::Object{{"backendNodeId", kOther}});

  // A refused outer HTML does not cost the hit: the node is still named by the backend id that the
  // hit test returned.
  sdk.once("DOM.getOuterHTML", SdkAnswer::error("BRIDGE_CALL_FAILED"));
  EXPECT_EQ(observe_beside_a_ticker().actions[0].target_before.value().hit_test_node_key, "bn:11");
  // The window is scrolled by as much as the point lies inside it.
  EXPECT_EQ(json::to_string(sdk.last("DOM.getNodeForLocation").cdp_params().copy()),
            R"({"includeUserAgentShadowDOM":false,"x":11,"y":-4})");

  // An answer that is held never arrives, so the hit test runs out of time and its key stays
  // empty.
  sdk.once("DOM.getOuterHTML", SdkAnswer::hold());
  EXPECT_EQ(observe_beside_a_ticker().actions[0].target_before.value().hit_test_node_key, std::nullopt);
  EXPECT_EQ(log.events("shadow hit-test unresolved; selector identity fallback").size(), 1);

  // Without the window's scroll, a point in the viewport names no place in the document.
  sdk.on("Runtime.evaluate", [](const SdkRequest& request) -> std::optional<SdkAnswer> {
    const auto expression = request.cdp_params()["expression"].string().value_or("");
    // Other evaluations are left to the answer set above, so the point itself is still known and
    // only the scroll is not.
    if (expression.find("scrollX") == std::string_view::npos) return std::nullopt;
    return SdkAnswer::error("BRIDGE_CALL_FAILED");
  });
  sdk.clear_history();
  EXPECT_EQ(observe_beside_a_ticker().actions[0].target_before.value().hit_test_node_key, std::nullopt);
  EXPECT_EQ(sdk.count("DOM.getNodeForLocation"), 0);
}

TEST_F(Observer, ARefusedSubscriptionLeavesTheObservationIncomplete) {
  EXPECT_TRUE(observe_beside_a_ticker().completeness.complete);
  // Refuses a single subscription; the others of the batch succeed, and the observation is
  // incomplete all the same.
  sdk.once("bridge/subscribe", SdkAnswer::error("BRIDGE_CALL_FAILED"));
  EXPECT_FALSE(observe_beside_a_ticker().completeness.complete);
  EXPECT_EQ(log.events("change-log subscribe failed").size(), 1);
}

// The seed's answer, after the one that the session's opening asks for: a failed, late or null answer is logged, one
// without a tree is not; the mirror is empty all the same, and the target cannot be keyed in it.
TEST_F(Observer, ADocumentThatCannotBeSeededLeavesTheMirrorEmpty) {
  const std::pair<SdkAnswer, std::size_t> cases[] = {
      {SdkAnswer::error("BRIDGE_CALL_FAILED"), 1},
      {SdkAnswer(json::Object{{"root", cdp_node(page({}))}}).after(5s), 1},
      {SdkAnswer(json::Value()), 1},
      {SdkAnswer(json::Object{{"root", 5}}), 0},
  };
  EXPECT_TRUE(observe_beside_a_ticker().completeness.complete);
  const SdkAnswer* seed = nullptr;
  int asked = 0;
  // An empty return leaves the request to the answer set earlier, so the session opens as usual
  // and only what is asked after that gets the answer of the case.
  sdk.on("DOM.getDocument", [&](const SdkRequest&) -> std::optional<SdkAnswer> {
    if (++asked == 1) return std::nullopt;
    return *seed;
  });
  std::size_t logged_so_far = 0;
  for (const auto& [answer, logged] : cases) {
    seed = &answer;
    // Without this reset the opening of the next session would already receive the case's answer.
    asked = 0;
    begin();
    run(observer.resolve_action_target(0));
    run(observer.observe_after_dispatch(0, {}));
    run(observer.finalize_action_batch());
    EXPECT_FALSE(observer.seal_action_observation()) << logged_so_far;
    // The log is never cleared, so the expected totals run 1, 2, 3, 3.
    logged_so_far += logged;
    EXPECT_EQ(log.events("change-log getDocument seed failed").size(), logged_so_far);
  }
}

TEST_F(Observer, APageTooDeepToBeDescribedWholeIsStillWatched) {
  sdk.on("DOM.getDocument", [](const SdkRequest& request) -> std::optional<SdkAnswer> {
    if (request.cdp_params()["depth"].int64() != -1) return std::nullopt;
    return SdkAnswer::error("BRIDGE_CALL_FAILED", "Failed to convert response to JSON: CBOR: stack limit exceeded");
  });
  begin();
  const auto depths = sdk.requests("DOM.getDocument") | std::views::transform([](const SdkRequest& request) {
                        return request.cdp_params()["depth"].int64().value_or(0);
                      });
  // The session's opening asks for the whole tree, is refused and asks again 100 levels deep. The
  // seed then asks for the whole tree, and its refusal is logged without a second attempt.
  EXPECT_THAT(std::vector(depths.begin(), depths.end()), ElementsAre(-1, 100, -1));
  EXPECT_GT(sdk.count("bridge/subscribe"), 0);
  EXPECT_EQ(log.events("change-log getDocument seed failed").size(), 1);
}

TEST_F(Observer, ABatchThatIsNeverFinalisedFreesEverything) {
  begin();
  // Aborting is not awaited; the unsubscribing and the releases happen while the test idles.
  observer.abort_action_batch();
  run_until_idle();
  EXPECT_EQ(sdk.count("bridge/subscribe"), 14);
  EXPECT_EQ(sdk.count("bridge/unsubscribe"), 14);
  EXPECT_THAT(sdk.released(), ElementsAre("session", "context"));
  // The request history still holds the old subscription ids, so the event does reach the router,
  // which no longer counts it.
  emit(removed(kOther));
  EXPECT_EQ(router.event_sequence().current(), 0);
}

TEST_F(Observer, TheLastReadsAreMadeInTheOrderOfTheActions) {
  BackendNodeId selected = kOther;
  sdk.on("DOM.describeNode", [&](const SdkRequest& request) {
    // A request that names a node gets that node back, and one that names none gets whichever is
    // selected at the time.
    const auto named = request.cdp_params()["backendNodeId"].int64();
    return json::Object{{"node", json::Object{{"backendNodeId", named.value_or(selected)}, {"nodeName", "INPUT"}}}};
  });
  sdk.on("Runtime.evaluate", SdkAnswer::parsed(R"({"result": {"objectId": "object", "value": {"x": 5, "y": 5}}})"));
  sdk.on("DOM.getNodeForLocation", json::Object{{"backendNodeId", kButton}});
  batch = {{0, actions::TypeText{.target = {.selector = "p"}}}, {1, actions::Click{.target = {.selector = "button"}}}};
  begin();
  run(observer.resolve_action_target(0));
  run(observer.observe_after_dispatch(0, {}));
  // Changed only after the first action has been observed, since the lookup of the typed field
  // after dispatch depends on it as well.
  selected = kButton;
  run(observer.resolve_action_target(1));
  run(observer.observe_after_dispatch(1, {}));
  sdk.clear_history();
  run(observer.finalize_action_batch());

  // The typed field's value, which the final capture lacks, comes before the clicked button's state.
  const std::vector<std::string> names = sdk.names();
  // The base of a reverse iterator points one past the element found, so this is the first request
  // after the last unsubscribe.
  const auto unsubscribed = std::ranges::find(names | std::views::reverse, "bridge/unsubscribe").base();
  ASSERT_NE(unsubscribed, names.end());
  EXPECT_EQ(*unsubscribed, "DOM.resolveNode");
  EXPECT_EQ(json::View(sdk.requests("DOM.resolveNode").front().cdp_params())["backendNodeId"].int64(), kOther);
  EXPECT_EQ(json::View(sdk.requests("DOM.describeNode").back().cdp_params())["backendNodeId"].int64(), kButton);
}

TEST_F(Observer, ASessionWhoseReleaseIsNeverAnsweredIsGivenUpAfterTwoSeconds) {
  // Work that is still waiting for the release keeps the peer alive, so the number of owners shows
  // when it lets go.
  const auto shares = sdk.peer().weak_from_this().use_count();
  sdk.on("bridge/release", SdkAnswer::hold());
  begin();
  observer.abort_action_batch();
  advance(1999ms);
  // Both releases are requested although neither is answered: the context does not wait for the
  // session's answer.
  EXPECT_THAT(sdk.released(), ElementsAre("session", "context"));
  EXPECT_GT(sdk.peer().weak_from_this().use_count(), shares);
  advance(1ms);
  EXPECT_EQ(sdk.peer().weak_from_this().use_count(), shares);
}

TEST_F(Observer, AStateReadNeverHoldsTheValueAttributeOfASensitiveInput) {
  sdk.on("DOM.pushNodesByBackendIdsToFrontend", json::Object{{"nodeIds", json::Array{kButton}}});
  for (const std::string_view type : {"PassWord", "HIDDEN", "text"}) {
    // The attributes come as a flat list in which names and values alternate. The type is matched
    // without regard to case but kept as it was written, and "text" shows that an ordinary value
    // survives.
    sdk.on("DOM.getAttributes", json::Object{{"attributes", json::Array{"type", type, "value", "secret"}}});
    auto session = run(ShadowCdpSession::open(sdk.peer(), {"page", "Page"})).value();
    const TargetNodeState state = run(read_target_state(session, kButton)).value();
    EXPECT_EQ(state.attrs.contains("value"), type == "text") << type;
    EXPECT_EQ(attribute_value(state.attrs, "type"), type);
  }
}

TEST_F(Observer, ABatchGoesUnobservedWhenItsStartCannotBeRead) {
  // The last column counts the references to give back: without a session there is only the
  // context, and every later failure leaves both.
  const std::tuple<std::string, SdkAnswer, std::string_view, std::size_t> cases[] = {
      {"newCDPSession", "no reference", "shadow session open failed", 1},
      {"CSS.enable", SdkAnswer::hold(), "shadow session open timed out", 2},
      {"Accessibility.getFullAXTree", SdkAnswer::error("BRIDGE_PAGE_CLOSED"), "shadow baseline capture failed", 2},
      {"DOMSnapshot.captureSnapshot", SdkAnswer::hold(), "shadow baseline capture timed out", 2},
  };
  for (const auto& [request, answer, message, references] : cases) {
    sdk.clear_history();
    sdk.once(request, answer);
    begin();
    // A skipped action is normally a reason to report, so an empty seal shows that the batch was
    // not observed at all.
    observer.note_action_skip(0, "why");
    run(observer.finalize_action_batch());
    EXPECT_FALSE(observer.seal_action_observation()) << request;
    EXPECT_EQ(log.events(message).size(), 1) << request;
    EXPECT_EQ(sdk.released().size(), references) << request;
  }
}

TEST_F(Observer, ACommandIsRetriedOnceAcrossADocumentBoundary) {
  sdk.once("DOM.enable", SdkAnswer::error("BRIDGE_DOCUMENT_REPLACED"));
  sdk.on("CSS.enable", SdkAnswer::error("BRIDGE_FRAME_DETACHED"));
  begin();
  // One command succeeds at its second attempt. The other is refused each time, so its second
  // refusal ends the opening.
  EXPECT_EQ(sdk.count("DOM.enable"), 2);
  EXPECT_EQ(sdk.count("CSS.enable"), 2);
  EXPECT_EQ(log.events("shadow session open failed").size(), 1);
}

TEST_F(Observer, ABatchWithNothingToWatchOpensNoSessionAndForgetsTheLastOne) {
  observe_beside_a_ticker();
  EXPECT_EQ(observer.sealed_decision_id(), "decision");
  batch = {{0, actions::Done{}}, {1, actions::Click{}}};
  begin();
  // The one session counted here belongs to the run before. Beginning a batch drops the earlier
  // decision even though no session is opened for the new one.
  EXPECT_EQ(sdk.count("newCDPSession"), 1);
  EXPECT_FALSE(observer.sealed_decision_id());
}

}  // namespace
}  // namespace galvertine::action_observation
