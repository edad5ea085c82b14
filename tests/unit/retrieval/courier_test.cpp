#include "retrieval/courier.h"

#include "base/text.h"
#include "browser_assets/page_scripts.h"
#include "json/writer.h"
#include "support/async_test.h"
#include "support/fake_sdk.h"
#include "support/log_capture.h"

namespace galvertine::retrieval {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using testing::SdkAnswer;
using testing::SdkRequest;

constexpr const char* kState = "bridge/pageCaptureState";
constexpr const char* kRelease = "bridge/release";
constexpr const char* kRetried = "retrieval capture document changed; reacquiring the current main frame once";

json::Object frame(const std::string& id, std::uint64_t generation) {
  json::Object described{{"frame", protocol::encode_bridge_reference({id, "Frame"})},
                         {"generation", generation},
                         {"url", "https://" + id + ".test/"},
                         {"isMain", id == "main"}};
  if (id != "main") {
    described["ownerKey"] = "0/1/2";
    described["parentFrame"] = protocol::encode_bridge_reference({"main", "Frame"});
  }
  return described;
}

struct PageState {
  std::string status = "active";
  std::uint64_t generation = 3;
  std::string url = "https://main.test/";
  std::vector<json::Object> frames = {frame("child", 5), frame("main", 4)};

  SdkAnswer answer() const {
    return json::Object{
        {"status", status}, {"pageGeneration", generation}, {"url", url}, {"frames", json::array_of(frames)}};
  }
};

class CourierTest : public testing::AsyncTest {
 protected:
  CourierTest() {
    sdk.on(kState, PageState{}.answer());
    sdk.on("evaluate", [](const SdkRequest& request) -> std::optional<SdkAnswer> {
      if (asks_for_declared_roots(request)) return false;
      return json::Object{{"title", request.target}};
    });
  }

  // Each frame is first asked whether its markup may have declared shadow roots that it has not been handed.
  static bool asks_for_declared_roots(const SdkRequest& request) {
    return request.script() == browser_assets::page_script_bundle().declared_shadow_roots_script;
  }
  // The frames' answers to that, before the answers given to once() for their captures.
  void answer_declared_roots(std::size_t frames = 2) {
    for (std::size_t index = 0; index < frames; index++) sdk.once("evaluate", false);
  }
  // The captures that it made, without those questions.
  std::vector<SdkRequest> captures() const {
    std::vector<SdkRequest> calls = sdk.requests("evaluate");
    std::erase_if(calls, asks_for_declared_roots);
    return calls;
  }

  CaptureResult<json::Value> capture() { return run(capture_retrieval_page(sdk.peer(), page, visits)); }

  std::string failure() {
    const auto result = capture();
    return result ? "no failure" : result.error().text();
  }

  testing::FakeSdk sdk;
  const protocol::BridgeReference page{"page", "Page"};
  RetrievalVisitState visits;
};

TEST_F(CourierTest, CapturesTheMainFrameFirstInTheGenerationsThatItRetained) {
  const json::Value captured = capture().value();

  EXPECT_THAT(sdk.names(),
              ElementsAre(kState, "evaluate", "evaluate", "evaluate", "evaluate", kState, kRelease, kRelease));
  EXPECT_THAT(sdk.released(), ElementsAre("child", "main", "child", "main"));
  const SdkRequest call = captures().back();
  EXPECT_EQ(call.method, "bridge/callLifecycleAware");
  EXPECT_EQ(json::View(call.params)["pageGeneration"].uint64(), 3u);
  EXPECT_EQ(json::View(call.params)["frameGeneration"].uint64(), 5u);
  EXPECT_EQ(json::to_string(call.arg(1).copy()), R"({"charGuard":120000})");
  EXPECT_EQ(call.arg(0)["$galvertineBridge"].string_or(""), "function");
  EXPECT_THAT(call.arg(0)["source"].string_or(""), HasSubstr(browser_assets::page_script_bundle().container_symbol));

  const json::View frames = json::View(captured)["frames"];
  EXPECT_EQ(json::to_string(frames[0]["frame"].copy()), R"({"id":"main","isMain":true,"url":"https://main.test/"})");
  EXPECT_EQ(json::to_string(frames[1]["frame"].copy()),
            R"({"id":"child","isMain":false,"ownerKey":"0/1/2","parentFrameId":"main","url":"https://child.test/"})");
  EXPECT_EQ(frames[1]["capture"]["title"].string(), "child");
  EXPECT_TRUE(frames[1]["error"].is_null());
}

TEST_F(CourierTest, FramesThatMayLackDeclaredRootsAreHandedThemBeforeTheirCapture) {
  // The frames in the SDK's order: the child's markup may have declared roots, the main frame's not.
  sdk.once("evaluate", true);
  sdk.once("evaluate", false);
  sdk.on("context", protocol::BridgeReference{"context", "BrowserContext"});
  sdk.on("newCDPSession", protocol::BridgeReference{"session", "CDPSession"});
  sdk.on("DOM.getDocument", SdkAnswer::parsed(R"({"root": {"backendNodeId": 1, "children": [
    {"backendNodeId": 2, "shadowRoots": [{"backendNodeId": 3, "shadowRootType": "closed"}]}]}})"));
  sdk.on("DOM.resolveNode", json::Object{{"object", json::Object{{"objectId", "node"}}}});
  sdk.on("Runtime.callFunctionOn", json::Object{{"result", json::Object{{"value", true}}}});

  ASSERT_TRUE(capture());
  // The child frame's own session, which it was asked in.
  EXPECT_EQ(sdk.last("newCDPSession").arg(0)["id"].string(), "child");
  EXPECT_EQ(sdk.count("Runtime.callFunctionOn"), 1u);
  EXPECT_EQ(captures().size(), 2u);

  // A frame whose roots cannot be had is captured without them.
  sdk.once("evaluate", true);
  answer_declared_roots(1);
  sdk.on("DOM.getDocument", SdkAnswer::error("BRIDGE_CALL_FAILED", "Target closed"));
  const testing::LogCapture logs;
  ASSERT_TRUE(capture());
  EXPECT_EQ(logs.events("shadow roots that markup declared could not be had").size(), 1u);
}

TEST_F(CourierTest, AChildFrameThatFailsCostsOnlyItself) {
  answer_declared_roots();
  sdk.once("evaluate", json::Object{});
  sdk.once("evaluate", SdkAnswer::error("BRIDGE_CALL_FAILED", base::replace_all(std::string(2000, 'x'), "x", "é")));

  const json::Value captured = capture().value();

  const json::View child = json::View(captured)["frames"][1];
  EXPECT_TRUE(child["capture"].is_null());
  EXPECT_TRUE(child["error"].string_or("").starts_with("browser capture failed: remote RPC error"));
  EXPECT_EQ(base::scalar_count(child["error"].string_or("")), 512u);
}

TEST_F(CourierTest, AnUnreadableAnswerOfAnyFrameFailsTheCapture) {
  answer_declared_roots();
  sdk.once("evaluate", json::Object{});
  sdk.once("evaluate", "no capture");

  EXPECT_EQ(failure(), "invalid browser response: semantic DOM capture");
  EXPECT_THAT(sdk.released(), ElementsAre("child", "main"));
}

TEST_F(CourierTest, APageThatCannotBeCapturedIsReleasedAndNotTriedAgain) {
  const std::pair<PageState, const char*> cases[] = {
      {{.status = "crashed"}, "interrupted by page_crashed: the page renderer crashed and the page was retired"},
      {{.status = "closed"}, "interrupted by page_closed: the page closed before capture"},
      {{.frames = {frame("child", 5)}}, "invalid browser response: page capture main frame"},
      {{.frames = {}}, "invalid browser response: page capture main frame"},
  };
  for (const auto& [state, text] : cases) {
    sdk.clear_history();
    sdk.once(kState, state.answer());
    EXPECT_THAT(failure(), HasSubstr(text));
    EXPECT_THAT(sdk.names(), ElementsAre(kState, kRelease));
    EXPECT_EQ(sdk.released().size(), state.frames.size());
  }
}

TEST_F(CourierTest, APageThatChangesDuringBothAttemptsFails) {
  const std::pair<PageState, const char*> cases[] = {
      {{.generation = 9}, "document_replaced: the main document changed before capture completed"},
      {{.url = "https://main.test/#2"}, "document_replaced: the main document changed before capture completed"},
      {{.frames = {frame("main", 4)}}, "frame_detached: a captured frame detached before capture completed"},
      {{.frames = {frame("main", 4), frame("child", 6)}},
       "document_replaced: a frame document changed before capture completed"},
      // The SDK lists the child first, so its loss is the reason, not the main frame's new document.
      {{.frames = {frame("main", 5)}}, "frame_detached: a captured frame detached before capture completed"},
  };
  for (const auto& [changed, text] : cases) {
    const testing::LogCapture log;
    sdk.clear_history();
    for (const PageState& state : {PageState{}, changed, PageState{}, changed}) sdk.once(kState, state.answer());
    const std::string interrupted = std::string("browser capture interrupted by ") + text;
    EXPECT_EQ(failure(), interrupted);
    EXPECT_EQ(sdk.count(kState), 4u);
    EXPECT_EQ(sdk.released().size(), 2 * (2 + changed.frames.size()));
    const auto retried = log.events(kRetried);
    ASSERT_EQ(retried.size(), 1u);
    EXPECT_EQ(retried[0].severity, logging::Severity::Warn);
    EXPECT_EQ(retried[0].target, "galvertine_runtime::retrieval_courier");
    EXPECT_EQ(json::to_string(retried[0].fields), json::to_string(json::Object{{"error", interrupted}}));
  }
}

TEST_F(CourierTest, AFrameThatTheSdkListsTwiceIsEvaluatedInTheDocumentItFirstListed) {
  const PageState twice{.frames = {frame("child", 5), frame("main", 4), frame("child", 8)}};
  sdk.on(kState, twice.answer());

  EXPECT_THAT(failure(), HasSubstr("a frame document changed before capture completed"));

  std::vector<std::pair<std::string, std::uint64_t>> evaluated;
  for (const SdkRequest& call : captures()) {
    evaluated.emplace_back(call.target, json::View(call.params)["frameGeneration"].uint64().value_or(0));
  }
  const std::pair<std::string, std::uint64_t> main{"main", 4}, child{"child", 5};
  EXPECT_THAT(evaluated, ElementsAre(main, child, child, main, child, child));
}

TEST_F(CourierTest, OnlyAReplacedDocumentOrADetachedFrameEarnsASecondAttempt) {
  for (const std::string code : {"BRIDGE_DOCUMENT_REPLACED", "BRIDGE_FRAME_DETACHED"}) {
    answer_declared_roots();
    sdk.once("evaluate", SdkAnswer::error(code));
    EXPECT_EQ(failure(), "no failure");
  }
  for (const std::string code : {"BRIDGE_PAGE_CLOSED", "BRIDGE_CDP_SESSION_DETACHED", "BRIDGE_CALL_FAILED"}) {
    answer_declared_roots();
    sdk.once("evaluate", SdkAnswer::error(code));
    EXPECT_THAT(failure(), HasSubstr(code));
  }
}

TEST_F(CourierTest, NeitherAnAddedFrameNorAFailedReleaseSpoilsTheCapture) {
  sdk.once(kState, PageState{.frames = {frame("main", 4)}}.answer());
  sdk.on(kRelease, SdkAnswer::error("BRIDGE_CALL_FAILED"));

  EXPECT_EQ(failure(), "no failure");
  EXPECT_EQ(sdk.count(kState), 2u);
}

TEST_F(CourierTest, AnAbandonedCaptureReleasesItsFrames) {
  sdk.on("evaluate", SdkAnswer::hold());

  start(capture_retrieval_page(sdk.peer(), page, visits)).abort();
  run_until_idle();

  EXPECT_THAT(sdk.released(), ElementsAre("child", "main"));
}

TEST_F(CourierTest, TheFramesOfAStateThatArrivesAfterTheCaptureWasAbandonedAreReleased) {
  sdk.on(kState, SdkAnswer::hold());
  start(capture_retrieval_page(sdk.peer(), page, visits)).abort();
  run_until_idle();

  sdk.answer(sdk.last(kState), PageState{}.answer());
  run_until_idle();

  EXPECT_THAT(sdk.released(), ElementsAre("child", "main"));
}

TEST(RetrievalVisitState, AReturnToAPageIsANewVisitInItsOldScope) {
  RetrievalVisitState visits;
  const auto first = visits.visit("a");
  const auto again = visits.visit("a");
  const auto other = visits.visit("b");
  const auto back = visits.visit("a");

  EXPECT_THAT(first.visit_id + " " + first.scope_id, MatchesRegex("visit_[0-9a-f]{32} scope_[0-9a-f]{32}"));
  EXPECT_EQ(again.visit_id, first.visit_id);
  EXPECT_NE(other.scope_id, first.scope_id);
  EXPECT_NE(back.visit_id, first.visit_id);
  EXPECT_NE(back.visit_id, other.visit_id);
  EXPECT_EQ(back.scope_id, first.scope_id);
}

}  // namespace
}  // namespace galvertine::retrieval
