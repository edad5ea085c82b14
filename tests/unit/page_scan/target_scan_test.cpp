#include "page_scan/target_scan.h"

#include <fmt/format.h>

#include "json/parse.h"
#include "json/view.h"
#include "json/writer.h"
#include "page_scan/steps/scan_accumulator.h"
#include "support/fake_page.h"
#include "support/log_capture.h"

namespace galvertine::page_scan {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::SdkAnswer;

class TargetScanTest : public testing::FakePageTest {
 protected:
  TargetScanTest() { document.height = 1600; }

  void scan() {
    auto scanned = run(scan_target(page, options));
    ASSERT_TRUE(scanned) << scanned.error().text();
    result = *std::move(scanned);
  }

  std::string failure() {
    const auto scanned = run(scan_target(page, options));
    return scanned ? "no failure" : scanned.error().text();
  }

  std::string recorded(std::string_view pointer) const {
    const json::Value record = result.host_record;
    return json::to_string(json::View(record).pointer(pointer).copy());
  }

  // Has the page do something while the scan makes its `count`th settle wait.
  void during_wait(std::size_t count, std::function<void()> action) {
    settlement->before_answer = [this, count, action] {
      if (settlement->requests.size() == count) action();
    };
  }

  TargetScanResult result;
};

// Only the record made with the window alone scrolled, at the scroll named, under the path named, takes the size.
TEST(ScanAccumulatorTest, ResizesTheRecordThatTheAnswerNames) {
  ScanAccumulator gathered;
  gathered.findings.elements = json::parse(R"([
    {"path": "p", "height": 20, "discoveryScrollX": 0, "discoveryScrollY": 0},
    {"path": "p", "height": 20, "discoveryScrollX": 0, "discoveryScrollY": 400},
    {"path": "p", "height": 20, "discoveryScrollX": 0, "discoveryScrollY": 400, "discoveryContainerSelector": "#list"},
    {"path": "q", "height": 20, "discoveryScrollX": 0, "discoveryScrollY": 400}
  ])")
                                   .value()
                                   .as_array();
  gathered.resize_records(
      json::parse(R"([{"path": "p", "discoveryScrollX": 0, "discoveryScrollY": 400, "width": 10, "height": 90}])")
          .value());

  std::vector<std::int64_t> heights;
  for (const json::Value& record : gathered.findings.elements) {
    heights.push_back(json::View(record)["height"].int64().value());
  }
  EXPECT_THAT(heights, ElementsAre(20, 90, 20, 20));
}

TEST_F(TargetScanTest, WalksThePlanAndLeavesThePageAsItWas) {
  document.y = 100;
  settlement->outcome.waited_ms = 3000;
  scan();

  EXPECT_THAT(document.ran, ElementsAre("cloak", "declared", "arm", "prepare", "geometry", "step", "declared",
                                        "collect", "step", "declared", "collect", "step", "declared", "collect",
                                        "probe", "restore", "resized", "finalize-part", "teardown"));
  EXPECT_THAT(document.collected_at, ElementsAre(100, 500, 800));
  EXPECT_EQ(document.y, 100);
  EXPECT_TRUE(result.started_scrolled && !result.scroll_incomplete);
  ASSERT_EQ(result.elements.size(), 3);
  EXPECT_FALSE(result.elements[0].as_object().contains("isActionable"));

  EXPECT_THAT(settlement->trace_budgets, ElementsAre(10'000, 7000, 4000, 1000));
  EXPECT_EQ(settlement->requests.back(),
            (page_bridge::SettleRequest{
                .quiet_window_ms = 500, .confirmation_hold_ms = 8000, .wait_bound_ms = 1000, .authoritative = true}));
  EXPECT_EQ(recorded("/scanMs"), "9.0");
  EXPECT_EQ(recorded("/hostRenderWaitMs"), "96.0");
  EXPECT_EQ(recorded("/hostSettle/outcome"), R"("stable")");
}

// The page shrinks once the scan has begun, so that it cannot be scrolled as far as planned: what the scan saw it saw
// where the page stood.
TEST_F(TargetScanTest, ReadsTheFinishedSnapshotInPartsAndJoinsThem) {
  scan();
  const std::string whole = json::to_string(result.finalize_answer);
  const std::size_t text_size = json::View(result.finalize_answer)["json"].string().value().size();

  document.ran.clear();
  document.part_chars = 7;
  scan();
  EXPECT_EQ(json::to_string(result.finalize_answer), whole);
  EXPECT_EQ(std::ranges::count(document.ran, "finalize-part"), (text_size + 6) / 7);
}

// It is then refused as a malformed answer of the page, where the snapshot is read.
TEST_F(TargetScanTest, APartThatDoesNotGoOnIsHandedOnAsThePageAnsweredIt) {
  for (const char* part : {R"({"json":"{","graphStats":{},"next":0})", R"({"json":"{","graphStats":{},"next":"7"})",
                           R"({"json":7,"graphStats":{},"next":null})", "[]"}) {
    document.ran.clear();
    document.once.emplace("finalize-part", SdkAnswer::parsed(part));
    scan();
    EXPECT_EQ(json::to_string(result.finalize_answer), json::to_string(json::parse(part).value()));
    EXPECT_EQ(std::ranges::count(document.ran, "finalize-part"), 1);
  }
}

TEST_F(TargetScanTest, TheWindowScrollsOfTheScanAreThoseThePageStoodAt) {
  document.y = 100;
  during_wait(1, [this] { document.height = 1200; });
  scan();

  EXPECT_THAT(document.collected_at, ElementsAre(100, 400, 400));
  EXPECT_THAT(result.view.scrolls, ElementsAre(base::Point{0, 100}, base::Point{0, 400}, base::Point{0, 400}));
}

TEST_F(TargetScanTest, TheCollectorIsSentOnlyThePathsThatThePageDoesNotKeep) {
  document.y = 100;
  document.forgets_paths_at = 2;
  scan();

  EXPECT_THAT(document.collected_at, ElementsAre(100, 500, 800));
  using Sent = std::pair<std::uint64_t, std::size_t>;
  EXPECT_THAT(document.seen_paths_sent, ElementsAre(Sent{0, 0}, Sent{1, 0}, Sent{2, 0}, Sent{0, 2}));
  ASSERT_EQ(result.elements.size(), 3);
}

// A block whose height a list takes from the rows measured so far is found again further down with another box: its
// record there stands for the first, which is dropped. A record of its path found elsewhere is kept. So is a node that
// was gone when it was recorded, under the path it was found at, until the node that the page put in its place is
// recorded. A record that a later position withdraws, since its path no longer finds what it tells, is dropped, but not
// one of the same path and scroll that a panel's sweep found.
TEST_F(TargetScanTest, ARecordThatStandsForAnEarlierOneTakesItsPlace) {
  const auto answer = [](json::Array elements, double y) {
    json::Array results;
    results.push_back(json::Object{{"x", 0}, {"y", y}, {"actualX", 0}, {"actualY", y}, {"scrollOk", true}});
    return json::Object{{"e", std::move(elements)},
                        {"newPaths", json::Array{}},
                        {"perPositionResults", std::move(results)},
                        {"_phase", json::Object{{"serverPerceptionOnly", true}}}};
  };
  const auto block = [](double scroll_y, double height) {
    return json::Object{{"path", "html[1]>html[1]>body[1]>div[1]"},
                        {"height", height},
                        {"discoveryScrollX", 0},
                        {"discoveryScrollY", scroll_y}};
  };
  json::Object in_panel = block(0, 100);
  in_panel["discoveryContainerSelector"] = "#panel";
  json::Object again = block(500, 300);
  again["supersedes"] = json::Object{{"discoveryScrollX", 0}, {"discoveryScrollY", 0}};
  json::Object gone = block(0, 40);
  gone["path"] = "header[1]";
  json::Object in_its_place = block(500, 40);
  in_its_place["path"] = "html[1]>html[1]>body[1]>header[1]";
  // The node gone was found with the window at the top, not where this one's record says.
  in_its_place["supersedes"] = json::Object{{"discoveryScrollX", 0}, {"discoveryScrollY", 500}, {"path", "header[1]"}};
  json::Object live = in_its_place;
  live["supersedes"] = json::Object{{"discoveryScrollX", 0}, {"discoveryScrollY", 0}, {"path", "header[1]"}};
  live["discoveryScrollY"] = 800;
  live["height"] = 48;
  document.once.emplace("collect", answer(json::Array{block(0, 200), in_panel, gone}, 0));
  document.once.emplace("collect", answer(json::Array{again, in_its_place}, 500));
  json::Object last = answer(json::Array{live}, 800);
  json::Array withdrawn;
  for (const double scroll_y : {0, 500}) {
    withdrawn.push_back(json::Object{
        {"path", "html[1]>html[1]>body[1]>div[1]"}, {"discoveryScrollX", 0}, {"discoveryScrollY", scroll_y}});
  }
  last["withdrawn"] = std::move(withdrawn);
  document.once.emplace("collect", std::move(last));
  scan();

  const auto found = [](const json::Value& element) {
    return fmt::format("{} {}", json::View(element)["discoveryScrollY"].number().value_or(-1),
                       json::View(element)["height"].number().value_or(-1));
  };
  std::vector<std::string> records;
  for (const json::Value& element : result.elements) records.push_back(found(element));
  EXPECT_THAT(records, ElementsAre("0 100", "500 40", "800 48"));
  EXPECT_FALSE(result.elements[2].as_object().contains("supersedes"));
}

TEST_F(TargetScanTest, WheelsAPageThatIgnoresScripts) {
  document.y = 100;
  document.follows_scripts = false;
  scan();

  EXPECT_THAT(document.collected_at, ElementsAre(100, 100, 100, 500, 800));
  EXPECT_EQ(document.y, 100);
  EXPECT_EQ(recorded("/trustedWheelPositionCount"), "2");
  EXPECT_EQ(recorded("/unresolvedPositionCount"), "0");
}

TEST_F(TargetScanTest, WheelsInStepsOfAtMost600Px) {
  document.height = 2900;
  document.y = 1300;
  document.follows_scripts = false;
  scan();

  std::vector<double> deltas;
  for (const testing::SdkRequest& wheel : sdk.requests("wheel")) deltas.push_back(wheel.arg(1).number().value());
  // To each row below, and back by way of the top: past it by the page, the viewport and 100 px, then down in thirds.
  const auto third = ::testing::DoubleNear(1300.0 / 3, 1e-9);
  EXPECT_THAT(deltas, ElementsAre(400, 400, -(2100 + 2100 + 800 + 100), third, third, third));
  EXPECT_EQ(document.y, 1300);
  EXPECT_EQ(recorded("/trustedWheelTargetMissCount"), "0");
}

// A pane that scrolls, or a frame, at the viewport's centre would take the wheel: each turn goes where the page says
// that a wheel reaches the document, as it stands before that turn.
TEST_F(TargetScanTest, TurnsEachWheelWhereItReachesTheDocument) {
  document.y = 100;
  document.follows_scripts = false;
  document.once.emplace("wheel point", json::Object{{"x", 20}, {"y", 700}});
  scan();

  std::vector<std::string> pointer;
  for (const std::string& name : sdk.names()) {
    if (name == "move" || name == "wheel") pointer.push_back(name);
  }
  // Down to the two rows below, and back by way of the top.
  EXPECT_THAT(pointer, ElementsAre("move", "wheel", "move", "wheel", "move", "wheel", "move", "wheel"));
  const auto moves = sdk.requests("move");
  ASSERT_EQ(moves.size(), 4);
  EXPECT_EQ(moves[0].arg(0).number(), 20);
  EXPECT_EQ(moves[0].arg(1).number(), 700);
  EXPECT_EQ(moves[1].arg(0).number(), 500);
  EXPECT_EQ(moves[1].arg(1).number(), 400);
  EXPECT_EQ(document.y, 100);
}

TEST_F(TargetScanTest, APageThatCannotBePutBackFailsTheScan) {
  during_wait(3, [&] { document.follows_scripts = document.follows_wheel = false; });
  EXPECT_EQ(failure(), "browser capture returned invalid scroll restoration");
  EXPECT_FALSE(document.is_locked);
}

TEST_F(TargetScanTest, ScansWhatThePageAddsOnTheWay) {
  during_wait(3, [&] { document.height = 2100; });
  scan();

  EXPECT_THAT(document.collected_at, ElementsAre(0, 400, 800, 800, 1200, 1300));
  EXPECT_EQ(recorded("/pageGrowthPositionCount"), "3");
  EXPECT_FALSE(result.scroll_incomplete);
}

TEST_F(TargetScanTest, APageThatGrewTooLittleToBeScannedFurtherGoesOnBelowTheWindow) {
  for (const auto& [growth, goes_on] : {std::pair(5.0, false), std::pair(5.5, true)}) {
    document.height = 1600;
    settlement->requests.clear();
    during_wait(3, [&, growth] { document.height += growth; });
    scan();
    EXPECT_THAT(document.collected_at, Contains(800).Times(1)) << growth;
    EXPECT_EQ(result.scroll_incomplete, goes_on) << growth;
    document.collected_at.clear();
  }
}

TEST_F(TargetScanTest, RescansFromTheFifthMutationOn) {
  for (const auto& [mutations, rescans] : {std::pair(4, "0"), std::pair(5, "1")}) {
    document.once.emplace("probe", json::Array{0, 800, mutations, false});
    scan();
    EXPECT_EQ(recorded("/rescanCount"), rescans);
  }
}

// What the scan recorded where the page grew is checked again as what it planned is: the page may have moved it since.
TEST_F(TargetScanTest, ARescanAfterMutationsPassesOverWhatThePageAddedToo) {
  during_wait(3, [&] { document.height = 2100; });
  document.once.emplace("probe", json::Array{0, 1300, 5, false});
  scan();

  EXPECT_THAT(document.collected_at, ElementsAre(0, 400, 800, 800, 1200, 1300, 0, 400, 800, 1200, 1300));
  EXPECT_EQ(recorded("/rescanCount"), "2");
  EXPECT_EQ(recorded("/authoritativeRebuildCount"), "0");
}

TEST_F(TargetScanTest, ARescanThatThePageAskedForMustCoverAllThatIsStillThere) {
  document.once.emplace("probe", json::Array{0, 800, 0, true});
  during_wait(4, [&] { document.height = 1200; });
  scan();
  EXPECT_EQ(recorded("/authoritativeRebuildCount"), "1");

  document.height = 1600;
  document.follows_scripts = document.follows_wheel = false;
  document.once.emplace("probe", json::Array{0, 800, 0, true});
  EXPECT_EQ(failure(),
            "browser capture returned incomplete authoritative rebuild coverage: "
            "requested=3 observed=9 unresolved=2 deadline_reached=false trusted_wheel=true");
}

// The page asks for a rescan in place as the scan's time is running out: what the first pass found stands, and the scan
// says that it stopped at its deadline, as it does wherever its time runs out.
// Within the deadline's reserve, and past the deadline itself.
TEST_F(TargetScanTest, ARescanThatThePageAskedForAsTheTimeRunsOutEndsWithWhatItHas) {
  for (const base::Duration late : {base::Duration(4800ms), base::Duration(5s)}) {
    options.deadline_epoch_ms = base::unix_millis() + 5000;
    document.once.emplace("probe", SdkAnswer(json::Array{0, 800, 0, true}).after(late));
    scan();

    EXPECT_THAT(document.collected_at, ElementsAre(0, 400, 800));
    EXPECT_EQ(result.elements.size(), 3);
    EXPECT_TRUE(result.scroll_incomplete);
    EXPECT_EQ(recorded("/deadlineReached"), "true");
    EXPECT_EQ(document.y, 0);
    document.collected_at.clear();
  }
}

TEST_F(TargetScanTest, StartsOverOnceWhenTheDocumentChanged) {
  during_wait(2, [&] { settlement->outcome.end_generation = 2; });
  scan();

  EXPECT_THAT(document.collected_at, ElementsAre(0, 400, 800, 0, 400, 800));
  EXPECT_EQ(result.elements.size(), 3);
  EXPECT_EQ(settlement->requests.back().confirmation_hold_ms, 0);
  EXPECT_EQ(recorded("/hostSettle/outcome"), R"("stable")");
}

TEST_F(TargetScanTest, ReportsADocumentThatKeepsChanging) {
  settlement->before_answer = [&] { ++*settlement->outcome.end_generation; };
  scan();

  EXPECT_THAT(document.ran, Contains("reset").Times(1));
  EXPECT_EQ(recorded("/hostSettle/outcome"), R"("coverage-unknown")");
  EXPECT_EQ(recorded("/hostSettle/observedSignals"), R"(["capture.changed-during-authoritative-rebuild"])");
}

TEST_F(TargetScanTest, StopsShortOfTheDeadlineWithWhatItHas) {
  options.deadline_epoch_ms = base::unix_millis() + 2000;
  sdk.on("waitForTimeout", SdkAnswer().after(800ms));
  settlement->before_answer = [&] { ++*settlement->outcome.end_generation; };
  scan();

  EXPECT_THAT(document.collected_at, ElementsAre(0, 400));
  EXPECT_EQ(settlement->requests[0].wait_bound_ms, 700);
  EXPECT_EQ(document.y, 0);
  EXPECT_TRUE(result.scroll_incomplete);
  EXPECT_THAT(recorded("/hostSettle/observedSignals"), HasSubstr("capture.changed-at-operation-deadline"));
}

// The host found time left, but the collector did not: what was gathered before stands.
TEST_F(TargetScanTest, ACollectorPastTheDeadlineEndsTheScanWithoutFailing) {
  document.once.emplace("collect",
                        SdkAnswer::parsed(R"({"e":[],"perPositionResults":[],"_phase":{"deadlineReached":true}})"));
  scan();

  EXPECT_THAT(document.ran, Contains("teardown"));
  EXPECT_TRUE(result.scroll_incomplete);
  EXPECT_EQ(recorded("/deadlineReached"), "true");
  EXPECT_EQ(document.y, 0);
}

// A rebuild forgets what the first pass found; when its time runs out before its first position, by whichever road it
// scans, the scan has seen nothing of the document.
TEST_F(TargetScanTest, ARebuildThatScannedNothingBeforeTheDeadlineSawNothingInTime) {
  sdk.on("evaluate", [&](const testing::SdkRequest& request) -> std::optional<SdkAnswer> {
    if (request.script() == browser_assets::page_script_bundle().collector_prepare_script) {
      options.deadline_epoch_ms = base::unix_millis() - 1;
    }
    return std::nullopt;
  });
  for (const bool follows_scripts : {true, false}) {
    document.follows_scripts = follows_scripts;
    options.deadline_epoch_ms = base::unix_millis() + 60'000;
    during_wait(2, [&] { settlement->outcome.end_generation = 2; });
    scan();

    EXPECT_THAT(document.ran, Contains("reset").Times(1)) << follows_scripts;
    EXPECT_TRUE(result.elements.empty()) << follows_scripts;
    EXPECT_TRUE(result.saw_nothing_in_time && result.scroll_incomplete) << follows_scripts;
    document.ran.clear();
    settlement->requests.clear();
    settlement->outcome.end_generation = 1;
  }
}

// The wait for the page's body that the scan's time limit cuts short has seen nothing of the page in time, as a scan
// that its deadline overtakes before its first position has: the capture is made again. One that fails within the
// limit is a failure of the page.
TEST_F(TargetScanTest, ABodyWaitThatTheLimitCutsShortRanOutOfTime) {
  const auto timed_out = SdkAnswer::error("BRIDGE_CALL_FAILED", "page.waitForSelector: Timeout exceeded").after(60ms);
  options.deadline_epoch_ms = base::unix_millis() + options.deadline_reserve_ms + 30;
  sdk.once("waitForSelector", timed_out);
  const auto cut_short = run(scan_target(page, options));
  ASSERT_FALSE(cut_short);
  EXPECT_TRUE(cut_short.error().is_out_of_time());

  options.deadline_epoch_ms = base::unix_millis() + 60'000;
  sdk.once("waitForSelector", timed_out);
  const auto failed = run(scan_target(page, options));
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().is_out_of_time());
  EXPECT_EQ(failed.error().text(),
            "browser bridge failed: remote RPC error BRIDGE_CALL_FAILED: page.waitForSelector: Timeout exceeded");
}

TEST_F(TargetScanTest, EveryFailureNamesItsStepAndUnlocksThePage) {
  const std::string invalid = "browser capture returned invalid ";
  const std::tuple<const char*, const char*, std::string> cases[] = {
      {"arm", R"({"ok":false,"reason":"no registry"})", "browser capture bootstrap failed: no registry"},
      {"arm", "null", "browser capture bootstrap failed: unknown bootstrap failure"},
      {"prepare", "{}", invalid + "unified collector prepare"},
      {"geometry", R"({"url":""})", invalid + "page geometry"},
      {"step", "[true,0,0,-1,0]", invalid + "host scroll state"},
      {"collect", "[]", invalid + "host scan object"},
      {"collect", "{}", invalid + "host scan phase"},
      {"collect", R"({"_phase":{},"perPositionResults":[]})", invalid + "host per-position result"},
      {"collect", R"({"_phase":{},"perPositionResults":[{}]})", invalid + "element array"},
      {"probe", "[0,0,2.5,false]", invalid + "post-scan state"},
  };
  for (const auto& [script, answer, expected] : cases) {
    document.once.emplace(script, SdkAnswer::parsed(answer));
    EXPECT_EQ(failure(), expected);
    EXPECT_EQ(document.ran.back(), "teardown");
    EXPECT_EQ(document.y, 0);
  }

  document.once.emplace("teardown", SdkAnswer::error("GONE", "closed"));
  EXPECT_EQ(failure(), "browser bridge failed: remote RPC error GONE: closed");

  settlement->failure = "no trace";
  document.once.emplace("restore", SdkAnswer::error("GONE"));
  EXPECT_EQ(failure(), "browser bridge failed: managed page settlement failed: no trace");
}

TEST_F(TargetScanTest, AnAbandonedScanTearsDownOnce) {
  for (const char* script : {"collect", "teardown"}) {
    document.ran.clear();
    document.once.emplace(script, SdkAnswer::hold());
    start(scan_target(page, options)).abort();
    run_until_idle();
    EXPECT_THAT(document.ran, Contains("teardown").Times(1)) << script;
  }
}

// The page's documents, as the browser shows them: a closed root within an open one and a control's own root in the
// page, and an open root in a frame's document.
constexpr std::string_view kDeclaredTree = R"({"root": {"backendNodeId": 1, "children": [
  {"backendNodeId": 2, "shadowRoots": [{"backendNodeId": 3, "shadowRootType": "open", "children": [
    {"backendNodeId": 4, "shadowRoots": [{"backendNodeId": 5, "shadowRootType": "closed"}]}]}]},
  {"backendNodeId": 6, "shadowRoots": [{"backendNodeId": 7, "shadowRootType": "user-agent"}]},
  {"backendNodeId": 8, "contentDocument": {"backendNodeId": 9, "children": [
    {"backendNodeId": 10, "shadowRoots": [{"backendNodeId": 11, "shadowRootType": "open"}]}]}}]}})";

class DeclaredRootsTest : public TargetScanTest {
 protected:
  DeclaredRootsTest() {
    document.once = {{"declared", true}};
    sdk.on("context", testing::sample_reference("context"));
    sdk.on("newCDPSession", testing::sample_reference("session"));
    sdk.on("DOM.getDocument", SdkAnswer::parsed(kDeclaredTree));
    sdk.on("DOM.resolveNode", [](const testing::SdkRequest& request) -> std::optional<SdkAnswer> {
      const auto node = request.cdp_params()["backendNodeId"].int64().value();
      return json::Object{{"object", json::Object{{"objectId", fmt::format("object-{}", node)}}}};
    });
    // The page's registry lacks a root of the page until it is handed them, and holds the frame's.
    sdk.on("Runtime.callFunctionOn", [](const testing::SdkRequest& request) -> std::optional<SdkAnswer> {
      const json::View params = request.cdp_params();
      const bool holds = params["objectId"].string() == "object-9" || params["arguments"].elements().size() > 1;
      return json::Object{{"result", json::Object{{"value", holds}}}};
    });
  }

  // Each call of the adoption script: the document, and its arguments.
  std::vector<std::string> adoptions() const {
    std::vector<std::string> calls;
    for (const testing::SdkRequest& call : sdk.requests("Runtime.callFunctionOn")) {
      const json::View params = call.cdp_params();
      EXPECT_EQ(params["functionDeclaration"].string(), browser_assets::page_script_bundle().adopt_shadow_roots_script);
      calls.push_back(
          fmt::format("{} {}", params["objectId"].string().value(), json::to_string(params["arguments"].copy())));
    }
    return calls;
  }
};

TEST_F(DeclaredRootsTest, HandsEachDocumentItsRootsWhereItsRegistryLacksThem) {
  scan();
  EXPECT_THAT(adoptions(), ElementsAre(R"(object-1 [{"value":2}])",
                                       R"(object-1 [{"value":2},{"objectId":"object-3"},{"objectId":"object-5"}])",
                                       R"(object-9 [{"value":1}])"));
  EXPECT_EQ(json::to_string(sdk.last("DOM.getDocument").cdp_params().copy()), R"({"depth":-1,"pierce":true})");
  EXPECT_EQ(sdk.count("detach"), 1);
  // Only where the page says that markup may have declared roots since.
  EXPECT_EQ(sdk.count("DOM.getDocument"), 1);
}

TEST_F(DeclaredRootsTest, LeavesOutNodesThatHaveLeftTheDocumentSinceTheTreeWasRead) {
  sdk.once("DOM.resolveNode", SdkAnswer::error("Error", "No node with given id found"));
  scan();
  EXPECT_THAT(adoptions(), ElementsAre(R"(object-9 [{"value":1}])"));

  document.once = {{"declared", true}};
  sdk.clear_history();
  sdk.on("DOM.resolveNode", [](const testing::SdkRequest& request) -> std::optional<SdkAnswer> {
    const auto node = request.cdp_params()["backendNodeId"].int64().value();
    if (node == 3) return SdkAnswer::error("Error", "No node with given id found");
    return json::Object{{"object", json::Object{{"objectId", fmt::format("object-{}", node)}}}};
  });
  scan();
  EXPECT_THAT(adoptions(), ElementsAre(R"(object-1 [{"value":2}])", R"(object-1 [{"value":2},{"objectId":"object-5"}])",
                                       R"(object-9 [{"value":1}])"));
}

TEST_F(DeclaredRootsTest, ReadsATreeTooDeepToBeReadWholeInParts) {
  sdk.on("DOM.getDocument", [](const testing::SdkRequest& request) -> std::optional<SdkAnswer> {
    if (request.cdp_params()["depth"].int64() == -1) return SdkAnswer::error("Error", "CBOR: stack limit exceeded");
    // The part stops at a node with children, below which a closed root stands.
    return SdkAnswer::parsed(
        R"({"root": {"backendNodeId": 1, "children": [{"backendNodeId": 2, "childNodeCount": 1}]}})");
  });
  sdk.on("DOM.describeNode", SdkAnswer::parsed(R"({"node": {"backendNodeId": 2, "childNodeCount": 1, "children": [
    {"backendNodeId": 4, "shadowRoots": [{"backendNodeId": 5, "shadowRootType": "closed"}]}]}})"));
  scan();
  EXPECT_EQ(json::to_string(sdk.last("DOM.describeNode").cdp_params().copy()),
            R"({"backendNodeId":2,"depth":100,"pierce":true})");
  EXPECT_THAT(adoptions(),
              ElementsAre(R"(object-1 [{"value":1}])", R"(object-1 [{"value":1},{"objectId":"object-5"}])"));
}

// The browser gives a node at the cut with its own shadow roots, and gives them again when asked for what is below it.
TEST_F(DeclaredRootsTest, CountsTheRootOfAHostAtTheCutOnce) {
  sdk.on("DOM.getDocument", [](const testing::SdkRequest& request) -> std::optional<SdkAnswer> {
    if (request.cdp_params()["depth"].int64() == -1) return SdkAnswer::error("Error", "CBOR: stack limit exceeded");
    return SdkAnswer::parsed(R"({"root": {"backendNodeId": 1, "children": [{"backendNodeId": 2, "childNodeCount": 1,
      "shadowRoots": [{"backendNodeId": 3, "shadowRootType": "closed", "childNodeCount": 1}]}]}})");
  });
  sdk.on("DOM.describeNode", [](const testing::SdkRequest& request) -> std::optional<SdkAnswer> {
    if (request.cdp_params()["backendNodeId"].int64() == 3) {
      return SdkAnswer::parsed(R"({"node": {"backendNodeId": 3, "children": [{"backendNodeId": 5}]}})");
    }
    return SdkAnswer::parsed(R"({"node": {"backendNodeId": 2, "children": [{"backendNodeId": 4}],
      "shadowRoots": [{"backendNodeId": 3, "shadowRootType": "closed", "children": [{"backendNodeId": 5}]}]}})");
  });
  scan();
  EXPECT_EQ(sdk.count("DOM.describeNode"), 2);
  EXPECT_THAT(adoptions(),
              ElementsAre(R"(object-1 [{"value":1}])", R"(object-1 [{"value":1},{"objectId":"object-3"}])"));
}

// The page is scanned as its scripts show it, without the roots that could not be had; the session is let go.
TEST_F(DeclaredRootsTest, AnAdoptionThatCannotBeMadeLeavesTheRootsOutAndIsLogged) {
  const testing::LogCapture log;
  sdk.on("Runtime.callFunctionOn", json::Object{{"exceptionDetails", json::Object{{"text", "Uncaught"}}}});
  scan();
  EXPECT_EQ(sdk.count("detach"), 1);

  document.once = {{"declared", true}};
  sdk.on("DOM.getDocument", SdkAnswer::error("Error", "Target closed"));
  scan();
  EXPECT_EQ(sdk.count("detach"), 2);

  const auto warnings = log.events("shadow roots that markup declared could not be had");
  ASSERT_EQ(warnings.size(), 2U);
  EXPECT_THAT(json::to_string(json::Value(warnings[0].fields)), HasSubstr("shadow root adoption result"));
  EXPECT_THAT(json::to_string(json::Value(warnings[1].fields)), HasSubstr("Target closed"));

  // Where the page cannot say whether roots are missing, it cannot be scanned either.
  document.once = {{"declared", SdkAnswer::error("GONE")}};
  EXPECT_THAT(failure(), HasSubstr("GONE"));
}

}  // namespace
}  // namespace galvertine::page_scan
