#include <algorithm>

#include "browser_assets/page_scripts.h"
#include "executor/input/mouse.h"
#include "executor/page/element_box.h"
#include "executor/perceived_places.h"
#include "executor_fixture.h"

namespace galvertine::executor {
namespace {

using ::testing::AllOf;
using ::testing::Ge;
using ::testing::Le;

TEST(CurvedPath, TakesAStepEveryElevenPixelsAndBendsWithinItsBound) {
  for (const auto& [distance, steps] : {std::pair{0.0, 8u}, {88.0, 8u}, {99.0, 9u}, {2000.0, 38u}}) {
    const std::vector<Point> path = curved_path({}, {distance, 0}, kWideCurvePx, 0.5);
    EXPECT_EQ(path.size(), steps);
    EXPECT_EQ(path.back(), (Point{distance, 0}));
  }
  // Halfway, a quadratic curve has strayed half as far as its control point.
  EXPECT_EQ(curved_path({}, {220, 0}, kTightCurvePx, 0.5).at(9), (Point{110, 2}));
  EXPECT_NEAR(curved_path({}, {220, 0}, kWideCurvePx, -0.5).at(9).y, -12.1, 1e-9);
}

class ClickTest : public ExecutorTest {
 protected:
  Point clicked_at() const { return point_of(sdk.last("click")); }

  std::vector<std::string> scroll_blocks() const {
    std::vector<std::string> blocks;
    for (const SdkRequest& request : runs_of(js::kScrollIntoView)) blocks.emplace_back(*request.arg(1).string());
    return blocks;
  }

  // Finds the target through a frame whose viewport is shifted alone, where its box begins at `corner`: the frame's
  // owner in the top document stands where that puts the target's box at `box`.
  void put_in_frame(Point corner) {
    target.locator_steps = {actions::FrameLocator{"iframe"}, actions::Locator{"#save"}, actions::First{}};
    const Point owner = box->origin() - corner;
    sdk.on("frameElement", [this](const SdkRequest&) { return new_object("Owner"); });
    sdk.on("parentFrame", [this](const SdkRequest& request) -> SdkAnswer {
      if (request.target.starts_with("ownerFrame")) return new_object("MainFrame");
      return {};
    });
    on_script(browser_assets::page_script_bundle().element_path_script, [](const SdkRequest&) {
      return SdkAnswer::parsed(
          R"({"path": "iframe", "contentMap": {"x": 0, "y": 0, "xAxis": {"x": 1, "y": 0}, "yAxis": {"x": 0, "y": 1}}})");
    });
    on_script(js::kBoxInOwnFrame, [this, corner, owner](const SdkRequest& request) -> SdkAnswer {
      if (request.target.starts_with("Owner")) {
        return json::Object{{"x", owner.x}, {"y", owner.y}, {"width", 300}, {"height", 200}, {"inTopFrame", true}};
      }
      return json::Object{
          {"x", corner.x}, {"y", corner.y}, {"width", box->width}, {"height", box->height}, {"inTopFrame", false}};
    });
  }

  // Finds the target through a frame, where its box is (10, 20, 40 x 20), shown by an owner of the top document that
  // stands at (50, 60) and answers `located` for its path and its map of the frame.
  void show_in_owned_frame(SdkAnswer located) {
    target.locator_steps = {actions::FrameLocator{"iframe"}, actions::Locator{"#save"}, actions::First{}};
    sdk.on("frameElement", [this](const SdkRequest&) { return new_object("Owner"); });
    sdk.on("parentFrame", [this](const SdkRequest& request) -> SdkAnswer {
      if (request.target.starts_with("ownerFrame")) return new_object("MainFrame");
      return {};
    });
    on_script(browser_assets::page_script_bundle().element_path_script,
              [located](const SdkRequest&) { return located; });
    on_script(js::kBoxInOwnFrame, [](const SdkRequest& request) {
      if (request.target.starts_with("Owner")) {
        return SdkAnswer::parsed(R"({"x": 50, "y": 60, "width": 300, "height": 200, "inTopFrame": true})");
      }
      return SdkAnswer::parsed(R"({"x": 10, "y": 20, "width": 40, "height": 20, "inTopFrame": false})");
    });
  }

  void when_hovered(std::optional<BoundingBox> new_box) {
    sdk.on("move", [this, new_box](const SdkRequest&) {
      box = new_box;
      return SdkAnswer();
    });
  }
};

TEST_F(ClickTest, TravelsToTheElementAndMarksTheArrivalJustBeforeThePress) {
  event_router::EventSequence events;
  context.arrival_source = &events;
  sdk.on_any([&](const SdkRequest& request) {
    if (request.name == "move" || request.name == "click") events.next();
    return std::nullopt;
  });
  target.x = 12.5;
  target.y = 360;

  EXPECT_EQ(success(actions::Click{.target = target}), "Clicked \"Save\" at (12.5,360)");
  EXPECT_EQ(sdk.count("move"), 39u);
  EXPECT_EQ(context.dispatch_arrival, 39u);
  EXPECT_EQ(clicked_at(), (Point{140, 220}));
  EXPECT_EQ(context.pointer_position, clicked_at());
  EXPECT_THAT(sdk.last("click").arg(2)["delay"].number().value(), AllOf(Ge(55), Le(120)));
  EXPECT_EQ(runs_of(js::kKeepLinkInTab).size(), 1u);
  EXPECT_THAT(scroll_blocks(), ElementsAre());
}

TEST_F(ClickTest, PassesOnButtonAndCountAndPrefersTheRequestedOffset) {
  target.verified_hit_offset = {1, 1};
  EXPECT_EQ(success(actions::Click{
                .target = target, .click_count = 2, .button = actions::ClickButton::Right, .offset_x = 80}),
            "Clicked \"Save\" at (undefined,undefined) +offset(80,0) (2x)");
  EXPECT_EQ(clicked_at(), (Point{180, 200}));
  EXPECT_THAT(arguments_of("click", 2), ElementsAre(StartsWith(R"([{"button":"right","clickCount":2,)")));
  EXPECT_TRUE(runs_of(js::kKeepLinkInTab).empty());
  EXPECT_EQ(context.dispatch_arrival, std::nullopt);
}

TEST_F(ClickTest, OnlyAVerifiedOffsetFallsBackToTheCentre) {
  EXPECT_EQ(failure(actions::Click{.target = target, .offset_x = 80.5, .offset_y = 5}),
            "Click failed for \"Save\": offset (80.5,5) outside element bounds (80x40)");
  target.verified_hit_offset = {80.5, 5};
  EXPECT_THAT(success(actions::Click{.target = target, .offset_x = 0}),
              EndsWith("undefined) [v2-offset out of bounds — fell back to center]"));
  EXPECT_EQ(sdk.count("elementHandle"), 2u);
  EXPECT_EQ(clicked_at(), (Point{140, 220}));
}

TEST_F(ClickTest, AnElementLowInTheWindowIsScrolledUnlessItsVerifiedPointIsClear) {
  on_script(js::kScrollInfo, {R"({"isInViewport": true, "isNearBottom": true})"});
  on_script(js::kCentreIsCovered, {"true"});
  success(actions::Click{.target = target});
  EXPECT_THAT(scroll_blocks(), ElementsAre("nearest", "center"));

  target.verified_hit_offset = {12, 8};
  target.discovery_scroll = {0, 900};
  EXPECT_THAT(success(actions::Click{.target = target}), EndsWith(" +offset(12,8)"));
  EXPECT_EQ(runs_of(js::kRestoreWindowScroll).at(0).arg(1)["y"].number(), 900);
  EXPECT_EQ(runs_of(js::kRestoreWindowScroll).at(0).arg(1)["tolerancePx"].number(), kWindowScrollTolerancePx);
  EXPECT_THAT(scroll_blocks(), ElementsAre());
}

TEST_F(ClickTest, ACoveredPointIsScrolledFreeOrNotClicked) {
  target.discovery_scroll = {0, 900};
  on_script(js::kHitTest, {R"("<nav>")", R"("<nav>")", R"("<nav>")", "null"});
  success(actions::Click{.target = target});
  // Put back for the lookup, and again once the point is found covered.
  EXPECT_EQ(runs_of(js::kRestoreWindowScroll).size(), 2u);
  EXPECT_THAT(scroll_blocks(), ElementsAre("center", "start"));

  on_script(js::kHitTest, {R"("<nav>")"});
  EXPECT_EQ(failure(actions::Click{.target = target}), "Click failed for \"Save\": click point is covered by <nav>");
  EXPECT_THAT(scroll_blocks(), ElementsAre("center", "start", "end"));
  EXPECT_EQ(sdk.count("move"), 0u);

  on_script(js::kHitTest, {"null", R"("<dialog>")"});
  EXPECT_THAT(failure(actions::Click{.target = target}),
              EndsWith("became covered during pointer approach by <dialog>"));
  EXPECT_EQ(sdk.count("click"), 0u);
}

TEST_F(ClickTest, FollowsAnElementThatMovesAndGivesUpOneThatVanishes) {
  when_hovered(BoundingBox{120, 200, 80, 40});
  success(actions::Click{.target = target});
  EXPECT_EQ(clicked_at(), (Point{160, 220}));
  EXPECT_EQ(context.pointer_position, clicked_at());

  when_hovered(std::nullopt);
  EXPECT_THAT(failure(actions::Click{.target = target}), EndsWith(": target disappeared during pointer approach"));
  EXPECT_THAT(failure(actions::Click{.target = target}), EndsWith(": Element has no bounding box"));
  EXPECT_EQ(sdk.count("boundingBox"), 10u);
}

// A list that gives a block of its rows anew as it is scrolled takes the element found out of the page during the
// approach: the pointer follows the one that stands for the same target in its place, and the press is held to the
// target on that one. Where none stands there, or the element was held to no target, the click is given up.
TEST_F(ClickTest, FollowsTheElementThatStandsForTheTargetInThePlaceOfOneThePageTookAway) {
  json::Value elements =
      *json::parse(R"([{"tag": "button", "text": "Save", "selector": "#save", "rowText": "Item 3"}])");
  const PerceivedPlaces places = PerceivedPlaces::take_from(elements.get_array());
  context.places = &places;
  on_check({std::string(kStands)});
  const std::string replaced = browser_assets::with_container_symbol(js::kReplacedTarget);
  bool stands_in = true;
  std::string standing;
  bool taken_away = false;
  sdk.on("move", [&](const SdkRequest&) {
    taken_away = true;
    return SdkAnswer();
  });
  sdk.on("evaluateHandle", [&](const SdkRequest& request) -> std::optional<SdkAnswer> {
    if (request.script() != replaced) return std::nullopt;
    if (!stands_in) return new_object("JSHandle");
    const protocol::BridgeReference element = new_object("ElementHandle");
    standing = element.id;
    return element;
  });
  // The element gone has no box; the one in its place stands 30 px lower.
  sdk.on("boundingBox", [&](const SdkRequest& request) -> std::optional<SdkAnswer> {
    if (request.target == standing) return SdkAnswer::parsed(R"({"x":100,"y":230,"width":80,"height":40})");
    if (taken_away) return SdkAnswer();
    return std::nullopt;
  });

  success(actions::Click{.target = target});
  EXPECT_EQ(clicked_at(), (Point{140, 250}));
  const std::vector<SdkRequest> looked = runs_of(replaced);
  ASSERT_EQ(looked.size(), 1u);
  EXPECT_EQ(looked[0].arg(1)["rowText"].string(), "Item 3");
  const std::vector<SdkRequest> armed = runs_of(browser_assets::with_container_symbol(js::kArmClickArrival));
  ASSERT_EQ(armed.size(), 1u);
  EXPECT_EQ(armed[0].target, standing);
  EXPECT_EQ(armed[0].arg(1)["identity"]["rowText"].string(), "Item 3");

  stands_in = false;
  taken_away = false;
  EXPECT_THAT(failure(actions::Click{.target = target}), EndsWith(": target disappeared during pointer approach"));
  EXPECT_EQ(sdk.count("click"), 0u);

  context.places = nullptr;
  taken_away = false;
  EXPECT_THAT(failure(actions::Click{.target = target}), EndsWith(": target disappeared during pointer approach"));
  EXPECT_TRUE(runs_of(replaced).empty());
}

// The pointer rests at (640,400) and presses at (140,220).
TEST_F(ClickTest, ReachesAMenuEntryByWayOfItsPanel) {
  on_script(js::kOpenMenuWaypoint, {R"([{"x": 640, "y": 220}])", R"([{"x": 300, "y": 400}, {"x": 300, "y": 300}])"});
  success(actions::Click{.target = target});
  for (const SdkRequest& move : sdk.requests("move")) {
    const Point point = point_of(move);
    EXPECT_TRUE(std::abs(point.x - 640) <= 2 || std::abs(point.y - 220) <= 2) << point.x << "," << point.y;
  }

  // Across, then down into the panel: each corner of the way is passed exactly, in its order.
  context.pointer_position = {640, 400};
  success(actions::Click{.target = target});
  std::vector<Point> moves;
  for (const SdkRequest& move : sdk.requests("move")) moves.push_back(point_of(move));
  const auto corner = [&](Point point) { return std::find(moves.begin(), moves.end(), point); };
  EXPECT_LT(corner({300, 400}), corner({300, 300}));
  EXPECT_LT(corner({300, 300}), moves.end());

  when_hovered(std::nullopt);
  EXPECT_THAT(failure(actions::Click{.target = target}), EndsWith("disappeared while approaching its open menu"));
}

TEST_F(ClickTest, ScriptsInAFrameWorkInTheFramesCoordinates) {
  put_in_frame({10, 20});
  on_script(js::kInteractiveDescendant, {R"({"x": 55, "y": 45})"});
  success(actions::Click{.target = target});
  EXPECT_EQ(runs_of(js::kClickPoint).at(0).arg(1)["box"]["x"].number(), 10);
  EXPECT_EQ(runs_of(js::kInteractiveDescendant).at(0).arg(1)["x"].number(), 50);
  EXPECT_EQ(runs_of(js::kOpenMenuWaypoint).at(0).arg(1)["from"]["y"].number(), 220);
  EXPECT_EQ(runs_of(js::kHitTest).back().arg(1)["point"]["y"].number(), 45);
  EXPECT_EQ(runs_of(js::kKeepLinkInTab).back().arg(1)["point"]["y"].number(), 45);
  EXPECT_EQ(clicked_at(), (Point{145, 225}));

  on_script(js::kFrameHitTest, {R"("<aside>")"});
  EXPECT_THAT(failure(actions::Click{.target = target}), EndsWith("click point is covered by <aside>"));
}

// An element of a frame stands where its owners' accounts put its box, never where the SDK's box of it says: that box
// leaves a zoom around a frame out, places a frame of another process by its owner's border box, and holds no turn.
// The owner here stands at (50, 60) and turns its frame a quarter: (u, v) goes to (55 - v, 65 + u), so the element's
// box (10, 20, 40 x 20) in the frame stands at (15, 75, 20 x 40) in the page, zoomed twice over at (75, 105, 80 x 40),
// and shown upright, inside the owner's border and padding, at (65, 85, 40 x 20), wherever the SDK puts it. The
// points that the scripts in the frame are handed are mapped back into it.
TEST_F(ClickTest, AnElementOfAFrameThatATurnHoldsIsPressedAndHitTestedWhereItStands) {
  struct Case {
    std::string_view axes;
    Point pressed;
    Point hit_tested;
  };
  const std::string_view turned = R"("xAxis": {"x": 0, "y": 1}, "yAxis": {"x": -1, "y": 0})";
  const std::string_view upright = R"("xAxis": {"x": 1, "y": 0}, "yAxis": {"x": 0, "y": 1})";
  const std::string_view zoomed = R"("xAxis": {"x": 2, "y": 0}, "yAxis": {"x": 0, "y": 2})";
  for (const Case& test :
       {Case{turned, {25, 95}, {30, 30}}, Case{zoomed, {115, 125}, {30, 30}}, Case{upright, {85, 95}, {30, 30}}}) {
    SCOPED_TRACE(test.axes);
    show_in_owned_frame(
        SdkAnswer::parsed(fmt::format(R"({{"path": "iframe", "contentMap": {{"x": 5, "y": 5, {}}}}})", test.axes)));
    success(actions::Click{.target = target});
    EXPECT_EQ(clicked_at(), test.pressed);
    const std::vector<SdkRequest> hit_tests = runs_of(js::kHitTest);
    const json::View hit_point = hit_tests.back().arg(1)["point"];
    EXPECT_EQ((Point{*hit_point["x"].number(), *hit_point["y"].number()}), test.hit_tested);
  }
}

// Without its owner's map, an element of a frame cannot be placed, whether or not the frame is open to its owner's
// document: the SDK's box leaves out a zoom around an open one, and nothing is pressed.
TEST_F(ClickTest, AnElementOfAFrameWhoseOwnerGivesNoMapIsNotPressed) {
  struct Case {
    std::string_view name;
    SdkAnswer located;
    bool owner_gone = false;
  };
  const std::string_view unplaced =
      "Click failed for \"Save\": Element has no bounding box in the page: a frame that "
      "holds it cannot be placed there, as ";
  for (const Case& test : {Case{"no map", SdkAnswer::parsed(R"({"path": "iframe"})")},
                           Case{"a map without axes", SdkAnswer::parsed(R"({"path": "iframe", "contentMap": {}})")},
                           Case{"a failed script", SdkAnswer::error("X", "injected failure")},
                           Case{"no owner", SdkAnswer::parsed(R"({"path": "iframe"})"), true}}) {
    SCOPED_TRACE(test.name);
    show_in_owned_frame(test.located);
    if (test.owner_gone) sdk.on("frameElement", [](const SdkRequest&) { return SdkAnswer(); });
    EXPECT_THAT(failure(actions::Click{.target = target}), StartsWith(unplaced));
    EXPECT_EQ(sdk.count("click"), 0u);
  }
  show_in_owned_frame(SdkAnswer::parsed(R"({"path": "iframe"})"));
  EXPECT_EQ(failure(actions::Click{.target = target}), std::string(unplaced) + "its owner gave no map of it");
}

// A box is the one call that the SDK answers wherever the element is known to lie in the top document, as one that a
// locator found without entering a frame; only where the locator enters one is the page asked, once, where it lies.
TEST_F(ClickTest, OnlyAnElementFoundThroughAFrameIsAskedWhereItLies) {
  success(actions::Click{.target = target});
  EXPECT_GT(sdk.count("boundingBox"), 3u);
  EXPECT_TRUE(runs_of(js::kBoxInOwnFrame).empty());
  EXPECT_EQ(sdk.count("ownerFrame"), 0u);

  // Through a frame, the element turns out to lie in the top document after all.
  target.locator_steps = {actions::FrameLocator{"iframe"}, actions::Locator{"#save"}, actions::First{}};
  success(actions::Click{.target = target});
  EXPECT_EQ(runs_of(js::kBoxInOwnFrame).size(), 1u);
  EXPECT_EQ(sdk.count("ownerFrame"), 0u);
}

// Where the click's record cannot be read, the click is done only if a navigation replaced the document that held it,
// or its frame was taken out of the page.
TEST_F(ClickTest, AnUnreadableRecordIsADoneClickOnlyWhereItsDocumentIsGone) {
  constexpr std::string_view kDestroyed =
      "elementHandle.evaluate: Execution context was destroyed, most likely because "
      "of a navigation";
  const SdkAnswer other = SdkAnswer::error("X", "Target page, context or browser has been closed");
  struct Case {
    SdkAnswer record;
    std::optional<SdkAnswer> armed_here;
    bool done;
  };
  for (const auto& [record, armed_here, done] : std::initializer_list<Case>{
           {SdkAnswer::error("X", std::string(kDestroyed)), std::nullopt, true},
           {SdkAnswer::error("X", "elementHandle.evaluate: Frame was detached"), std::nullopt, true},
           {other, SdkAnswer::error("X", "frame.evaluate: Frame was detached"), true},
           {other, SdkAnswer::parsed("false"), true},
           {other, SdkAnswer::error("X", std::string(kDestroyed)), true},
           {other, SdkAnswer::parsed("true"), false},
           {other, SdkAnswer::error("X", "injected failure"), false},
       }) {
    on_script(js::kClickArrival, [record](const SdkRequest&) { return record; });
    if (armed_here) on_script(js::kClickArmedHere, [answer = *armed_here](const SdkRequest&) { return answer; });
    const ActionResult result = execute(actions::Click{.target = target});
    EXPECT_EQ(result.success, done) << result.message;
    if (!done) {
      EXPECT_EQ(result.message,
                "Click failed for \"Save\": could not confirm that the click reached the target: remote RPC error X: "
                "Target page, context or browser has been closed");
    }
    EXPECT_EQ(runs_of(js::kClickArmedHere).size(), armed_here ? 1u : 0u);
  }

  // In a frame, the record is looked for in the frame, not in the top document, which armed nothing.
  put_in_frame({10, 20});
  on_script(js::kClickArrival, [other](const SdkRequest&) { return other; });
  on_script(js::kClickArmedHere,
            [](const SdkRequest& request) { return SdkAnswer::parsed(request.target == "page" ? "false" : "true"); });
  EXPECT_THAT(failure(actions::Click{.target = target}), HasSubstr("could not confirm that the click reached"));
  EXPECT_THAT(runs_of(js::kClickArmedHere).at(0).target, StartsWith("ownerFrame"));
  EXPECT_LT(first_of("ownerFrame"), first_of("click"));
}

// The walk holds what it finds to the target by the rule of the locator's element, with or without a perception, and
// presses it with the pointer, as every other road does.
TEST_F(ClickTest, AnElementInAClosedShadowRootIsClickedThroughItsHostsAndHeldToItsTarget) {
  sdk.on("elementHandle", SdkAnswer::error("X", "Timeout 2000ms exceeded.\nCall log:\n  - waiting"));
  const std::string timed_out = "Click failed for \"Save\": remote RPC error X: Timeout 2000ms exceeded.";
  target.in_shadow_root = true;
  target.fallback_dom_path = "html>body>x-app>>S>>button";

  EXPECT_THAT(success(actions::Click{.target = target}), EndsWith("undefined) [closed-shadow path]"));
  EXPECT_LT(release_of("locator0"), first_of("evaluateHandle"));
  EXPECT_THAT(
      arguments_of("evaluateHandle", 1),
      ElementsAre(
          R"([{"containerSymbol":"symbol","hostCssChain":["x-app"],"innerCss":"#save"}])",
          R"([{"container":null,"isAlike":false,"label":"Save","perceived":false,"rowText":null,"tag":"button"},)"
          R"({"timeout":2000}])"));
  // Pressed with the pointer, on the element that the check handed back, with the check made again at the press.
  EXPECT_EQ(clicked_at(), (Point{140, 220}));
  const std::vector<SdkRequest> armed = runs_of(browser_assets::with_container_symbol(js::kArmClickArrival));
  ASSERT_EQ(armed.size(), 1u);
  EXPECT_NE(armed[0].target, checks().at(0).target);
  EXPECT_EQ(armed[0].target, sdk.last("boundingBox").target);
  EXPECT_EQ(armed[0].arg(1)["identity"]["label"].string(), "Save");
  // The link that the press activates is looked for where the pointer presses.
  EXPECT_EQ(runs_of(js::kKeepLinkInTab).at(0).arg(1)["point"]["x"].number(), 140);

  // What stands where "Save" was found now reads "Delete", and nothing else in its root answers to "Save".
  on_check({R"({"verdict": "changed", "found": "Delete", "row": ""})"});
  EXPECT_EQ(failure(actions::Click{.target = target}),
            "Click failed for \"Save\": target changed: what stands where \"Save\" was found now reads \"Delete\"");
  EXPECT_EQ(sdk.count("click"), 0u);

  sdk.once("click", SdkAnswer::error("OTHER"));
  on_check({std::string(kStands)});
  EXPECT_EQ(failure(actions::Click{.target = target}),
            "Click failed for \"Save\": remote RPC error OTHER: scripted failure");
  sdk.on("evaluateHandle", [this](const SdkRequest&) { return new_object("JSHandle"); });
  EXPECT_EQ(failure(actions::Click{.target = target}), timed_out);
  target.inside_frame = true;
  EXPECT_EQ(failure(actions::Click{.target = target}), timed_out);
  EXPECT_EQ(sdk.count("evaluateHandle"), 0u);
}

// What the walk would find in place of an element that the locator found, and that could not be pressed, is not
// pressed instead where the element was held to the perceived target; for a target held to nothing, the walk follows
// the failed click, and holds what it finds to the target.
TEST_F(ClickTest, AnElementHeldToItsTargetIsNotLookedForUnderTheShadowHosts) {
  target.in_shadow_root = true;
  target.fallback_dom_path = "html>body>x-app>>S>>button";
  json::Value elements = *json::parse(R"([{"tag": "button", "text": "Save", "selector": "#save"}])");
  const PerceivedPlaces places = PerceivedPlaces::take_from(elements.get_array());
  context.places = &places;
  on_check({std::string(kStands)});
  box.reset();
  EXPECT_EQ(failure(actions::Click{.target = target}), "Click failed for \"Save\": Element has no bounding box");
  EXPECT_EQ(checks().size(), 1u);
  EXPECT_EQ(runs_of(js::kFindThroughShadowHosts).size(), 0u);

  // The locator's element has no box; the walk's has.
  context.places = nullptr;
  box = BoundingBox{100, 200, 80, 40};
  sdk.on("boundingBox", [](const SdkRequest& request) -> std::optional<SdkAnswer> {
    if (request.target == "ElementHandle1") return SdkAnswer();
    return std::nullopt;
  });
  EXPECT_THAT(success(actions::Click{.target = target}), EndsWith(" [closed-shadow path]"));
  EXPECT_EQ(checks().size(), 1u);
  EXPECT_EQ(runs_of(js::kFindThroughShadowHosts).size(), 1u);
}

// A frame held in a closed shadow root is out of reach of every frame locator: the walk finds its owner through the
// hosts of the document around it, enters the frame that the owner shows, and walks on there to the target.
TEST_F(ClickTest, AnElementOfAFrameInAClosedShadowRootIsClickedThroughTheHostsOfEachDocument) {
  sdk.on("elementHandle", SdkAnswer::error("X", "Timeout 2000ms exceeded."));
  put_in_frame({10, 20});
  target.inside_frame = true;
  target.fallback_dom_path = "html[1]>html[1]>body[1]>x-host[1]>>S>>div[2]>iframe[1]>>F>>html[1]>body[1]>button[1]";
  sdk.on("contentFrame", [this](const SdkRequest&) { return new_object("Frame"); });

  EXPECT_THAT(success(actions::Click{.target = target}), EndsWith(" [closed-shadow path]"));
  const std::vector<SdkRequest> walks = runs_of(js::kFindThroughShadowHosts);
  ASSERT_EQ(walks.size(), 2u);
  EXPECT_EQ(walks[0].target, "page");
  EXPECT_EQ(json::to_string(*walks[0].arg(1).get()),
            R"j({"containerSymbol":"symbol","hostCssChain":["x-host:nth-of-type(1)"],)j"
            R"j("innerCss":"div:nth-of-type(2) > iframe:nth-of-type(1)"})j");
  EXPECT_THAT(sdk.last("contentFrame").target, StartsWith("ElementHandle"));
  EXPECT_THAT(walks[1].target, StartsWith("Frame"));
  EXPECT_EQ(json::to_string(*walks[1].arg(1).get()),
            R"({"containerSymbol":"symbol","hostCssChain":[],"innerCss":"#save"})");
  // Placed through the frame's owner, as an element that a frame locator found is.
  EXPECT_EQ(clicked_at(), (Point{140, 220}));

  // Where the owner shows no frame, nothing is walked into, and the lookup's failure stands.
  sdk.on("contentFrame", SdkAnswer());
  EXPECT_EQ(failure(actions::Click{.target = target}),
            "Click failed for \"Save\": remote RPC error X: Timeout 2000ms exceeded.");
  EXPECT_EQ(runs_of(js::kFindThroughShadowHosts).size(), 1u);
  // A path that names no frame does not lead to a target in one.
  target.fallback_dom_path = "html[1]>html[1]>body[1]>x-host[1]>>S>>button[1]";
  failure(actions::Click{.target = target});
  EXPECT_EQ(runs_of(js::kFindThroughShadowHosts).size(), 0u);
}

// The check that the element still stands for its target is made in the call that arms the click's record, and once
// more by the record's listener when the button goes down: a node that the page gave to another row is not pressed.
TEST_F(ClickTest, AnElementHeldToItsTargetIsCheckedAgainAtThePress) {
  json::Value elements = *json::parse(R"([{"tag": "button", "text": "", "selector": "#save", "rowText": "Item 3"}])");
  const PerceivedPlaces places = PerceivedPlaces::take_from(elements.get_array());
  context.places = &places;
  on_check({std::string(kStands)});
  const std::string arm = browser_assets::with_container_symbol(js::kArmClickArrival);

  success(actions::Click{.target = target});
  EXPECT_EQ(runs_of(arm).at(0).arg(1)["identity"]["rowText"].string(), "Item 3");
  EXPECT_LT(first_of("evaluate"), first_of("click"));

  const std::string changed =
      "Click failed for \"Save\": target changed at the press: \"Save\" was perceived in the row \"Item 3\", and the "
      "element about to be pressed stands in the row \"Item 4\"";
  on_script(arm, {R"({"found": "Save", "row": "Item 4"})"});
  EXPECT_EQ(failure(actions::Click{.target = target}), changed);
  EXPECT_EQ(sdk.count("click"), 0u);

  on_script(arm, {"null"});
  on_script(js::kClickArrival, {R"({"withheld": {"found": "Save", "row": "Item 4"}})"});
  EXPECT_EQ(failure(actions::Click{.target = target}), changed);
  // Nothing is pressed again, through the hosts or otherwise.
  EXPECT_EQ(sdk.count("click"), 1u);
  EXPECT_EQ(runs_of(js::kFindThroughShadowHosts).size(), 0u);
  // A check that could not be made at the press kept the press back as well.
  on_script(js::kClickArrival, {R"({"withheld": {"found": "", "row": "", "unreadable": "the row is guarded"}})"});
  EXPECT_EQ(failure(actions::Click{.target = target}),
            "Click failed for \"Save\": could not confirm the target \"Save\" at the press: the row is guarded");
  // An element whose row reads nothing is named by its place.
  on_script(arm, {R"({"found": "Save", "row": "", "order": 3})"});
  EXPECT_THAT(failure(actions::Click{.target = target}),
              EndsWith("\"Save\" was perceived in the row \"Item 3\", and the element about to be pressed stands as "
                       "the 4th of the alike controls of its list"));
  on_script(arm, {"null"});

  // An element held to nothing is armed without a check.
  context.places = nullptr;
  on_script(js::kClickArrival, {"null"});
  success(actions::Click{.target = target});
  EXPECT_TRUE(runs_of(arm).at(0).arg(1)["identity"].is_null());
}

TEST_F(ClickTest, AnswersOfTheWrongShapeAreNamed) {
  sdk.once("elementHandle", {});
  EXPECT_THAT(failure(actions::Click{.target = target}), EndsWith(": Element not found"));
  sdk.once("elementHandle", 1);
  EXPECT_THAT(failure(actions::Click{.target = target}), EndsWith("did not return a reference or null"));
  sdk.once("mouse", 1);
  EXPECT_THAT(failure(actions::Click{.target = target}), EndsWith("bridge property did not return a reference"));
}

}  // namespace
}  // namespace galvertine::executor
