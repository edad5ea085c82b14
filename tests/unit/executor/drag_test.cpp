#include "browser_assets/page_scripts.h"
#include "executor/handlers/nearby_text.h"
#include "executor/perceived_places.h"
#include "executor_fixture.h"
#include "json/parse.h"
#include "support/log_capture.h"

namespace galvertine::executor {
namespace {

using Texts = std::vector<std::string>;

TEST(NearbyTextChanges, PairWhatWentWithWhatCameAndNameTwo) {
  EXPECT_EQ(NearbyTextChanges(Texts{"A", "B"}, Texts{"B", "A"}).summary(), " No nearby text changed.");
  EXPECT_EQ(NearbyTextChanges(Texts{"A", "B", "C", "E"}, Texts{"A", "D"}).summary(),
            R"( Nearby text changed: "B" → "D"; "C" → "")");
  EXPECT_EQ(NearbyTextChanges(Texts{}, Texts{"A"}).summary(), R"( Nearby text changed: "" → "A")");
  // Texts not read on one side are not taken for texts that went or came.
  for (const auto& [before, after] :
       {std::pair<std::optional<Texts>, std::optional<Texts>>{Texts{"A"}, std::nullopt}, {std::nullopt, Texts{"A"}}}) {
    const NearbyTextChanges changes(before, after);
    EXPECT_FALSE(changes.any());
    EXPECT_EQ(changes.summary(), " Nearby text could not be read, so it was not compared.");
  }
}

class DragTest : public ExecutorTest {
 protected:
  DragTest() {
    on_script(js::kDragState, {R"({"rangeValue": 50, "outerHTML": "<li>"})"});
    on_script(js::kNearbyText, {"[]"});
  }

  actions::Drag by(double x, double y = 0) const { return {.target = target, .delta_x = x, .delta_y = y}; }
  actions::Drag onto_bin() const {
    return {.target = target,
            .target_element = actions::ExecutionTarget{.label = "Bin", .locator_steps = {actions::First{}}},
            .delta_y = 10};
  }

  // The requests made while the button was down.
  std::vector<SdkRequest> while_pressed() const {
    std::vector<SdkRequest> requests;
    bool pressed = false;
    for (const SdkRequest& request : sdk.requests()) {
      if (request.name == "down" || request.name == "up") pressed = request.name == "down";
      if (pressed) requests.push_back(request);
    }
    return requests;
  }

  std::vector<Point> carried_through() const {
    std::vector<Point> points;
    for (const SdkRequest& request : while_pressed()) {
      if (request.name == "move") points.push_back(point_of(request));
    }
    return points;
  }

  // Where the request stands among all that were made.
  std::size_t order_of(const SdkRequest& request) const {
    return std::ranges::find(sdk.requests(), request.id, &SdkRequest::id) - sdk.requests().begin();
  }

  void on_release(std::function<void()> effect) {
    sdk.on("up", [effect](const SdkRequest&) {
      effect();
      return SdkAnswer();
    });
  }
};

TEST_F(DragTest, CarriesTheHandleByTheOffsetAndReportsWhereTheElementWent) {
  on_script(js::kGrabPoint, {R"({"x": -0.25, "y": 0})"});
  on_release([this] { box->x += 30; });
  EXPECT_EQ(success(by(30, 40)),
            "Dragged \"Save\" by (30, 40)px from (120,220). Element now at (130,200). No nearby text changed.");
  // Ten even steps, and once more where the pointer rests before the button comes up.
  EXPECT_EQ(carried_through().size(), 11u);
  EXPECT_EQ(carried_through()[9], (Point{150, 260}));
  EXPECT_EQ(carried_through().back(), (Point{150, 260}));
  EXPECT_EQ(context.pointer_position, (Point{150, 260}));
  EXPECT_TRUE(runs_of(js::kDropAtPoint).empty());
  // The mouse is given back with the button, before the page is left to settle.
  EXPECT_EQ(sdk.requests().at(release_of(sdk.last("up").target)).time, sdk.last("up").time);

  on_script(js::kIsDraggable, {"true"});
  target.verified_hit_offset = {80, 0};
  EXPECT_THAT(success(by(0.5)), StartsWith("Dragged \"Save\" by (0.5, 0)px from (210,200)."));
  EXPECT_EQ(carried_through().size(), 6u);
  EXPECT_EQ(runs_of(js::kDropAtPoint).size(), 1u);
}

// As a list does that holds off after each reorder, or follows only a pointer that keeps still.
TEST_F(DragTest, ThePointerRestsOnTheDropPointUntilTheSourceKeepsStill) {
  auto still_moves = std::make_shared<int>(0);
  auto reorders = std::make_shared<int>(1);
  sdk.on("move", [this, still_moves, reorders, last = std::make_shared<Point>()](const SdkRequest& request) {
    if (point_of(request) == *last && sdk.count("down") > 0) {
      EXPECT_EQ(sdk.count("up"), 0u);
      ++*still_moves;
      if ((*reorders)-- > 0) box->y += 56;
    }
    *last = point_of(request);
    return SdkAnswer();
  });
  EXPECT_THAT(success(by(0, 130)), HasSubstr("Element now at (100,256)."));
  EXPECT_EQ(*still_moves, 2);

  // One that never keeps still is let go after a few rests, and judged once it has come to rest.
  const testing::LogCapture logs;
  *still_moves = 0;
  *reorders = 100;
  auto comes_to_rest = std::make_shared<int>(2);
  on_script(js::kConnectedAfterFrames, [this, comes_to_rest](const SdkRequest&) {
    if (sdk.count("up") > 0 && (*comes_to_rest)-- > 0) box->y += 10;
    return SdkAnswer::parsed("true");
  });
  const std::string moved = success(by(0, 130));
  EXPECT_EQ(*still_moves, 3);
  EXPECT_THAT(moved, HasSubstr(fmt::format("Element now at (100,{}).", box->y)));
  EXPECT_EQ(logs.events("drag let go while its source still moved").size(), 1u);
}

TEST_F(DragTest, ADragWithoutAVisibleEffectDidNotLand) {
  on_release([this] { box->x += 0.6; });
  EXPECT_THAT(failure(by(30)), ::testing::AllOf(StartsWith("Drag did not land on \"Save\": no observable change"),
                                                EndsWith("drag handle). No nearby text changed.")));
  on_script(js::kNearbyText, {R"(["1st"])", R"(["2nd"])"});
  on_release([this] { box.reset(); });
  EXPECT_THAT(success(by(30)), EndsWith("Element now at unknown. Nearby text changed: \"1st\" → \"2nd\""));
  EXPECT_EQ(failure(by(30)), "Element has no bounding box");
  EXPECT_EQ(sdk.count("mouse"), 0u);
}

// A page that renders its cards anew on every drop: what stands for the source tells whether the drag landed.
TEST_F(DragTest, ASourceRenderedAnewIsJudgedByWhatStandsInItsPlace) {
  on_script(js::kStandIns, {"1"});
  EXPECT_THAT(failure(by(30)), StartsWith("Drag did not land on \"Save\": no observable change"));
  // The markup after the drop is that of the element standing in.
  EXPECT_NE(runs_of(js::kDragState).back().target, runs_of(js::kDragState).front().target);

  on_script(js::kStandIns, {"0"});
  EXPECT_THAT(success(by(30)), EndsWith(" The dragged element was rendered anew and no element stands in its place, so "
                                        "nearby text was not compared."));
  on_script(js::kStandIns, {"2"});
  EXPECT_EQ(failure(by(30)),
            "Could not tell whether the drag of \"Save\" landed. The dragged element was rendered anew and several "
            "elements stand in its place, so nearby text was not compared.");
  EXPECT_EQ(sdk.count("evaluateHandle"), 0u);

  on_script(js::kStandIns, {"1"});
  on_release([this] { box->y += 60; });
  EXPECT_THAT(success(by(30)), HasSubstr("Element now at (100,260)."));

  // Where they cannot be counted, the one that stands for it is looked for all the same; and where that cannot be told
  // either, no nearby text is said to be gone.
  on_script(js::kStandIns, [](const SdkRequest&) { return SdkAnswer::error("X", "Execution context was destroyed"); });
  EXPECT_THAT(success(by(30)), EndsWith("Element now at (100,320). No nearby text changed."));
  EXPECT_EQ(sdk.count("evaluateHandle"), 1u);
  EXPECT_NE(runs_of(js::kNearbyText).back().target, runs_of(js::kNearbyText).front().target);
  on_release([] {});
  sdk.on("evaluateHandle", SdkAnswer::error("X", "Execution context was destroyed"));
  EXPECT_EQ(failure(by(30)),
            "Could not tell whether the drag of \"Save\" landed. The dragged element was rendered anew and what stands "
            "in its place could not be read, so nearby text was not compared.");
}

// An icon handle named by its label alone: its record has no text, but the capture read its row, to which the element
// that stands for it after a drop is held too.
TEST_F(DragTest, TheSourceIsFollowedByTheRuleOfItsLookup) {
  json::Value elements = *json::parse(R"([{"tag": "button", "text": "", "selector": "#save", "rowText": "Item 5"}])");
  const PerceivedPlaces places = PerceivedPlaces::take_from(elements.get_array());
  context.places = &places;
  on_check({std::string(kStands)});
  on_script(js::kStandIns, {"0"});

  EXPECT_THAT(success(by(30)), EndsWith(" no element stands in its place, so nearby text was not compared."));
  ASSERT_EQ(runs_of(js::kStandIns).size(), 1u);
  // The container's symbol lets the page script look in closed shadow roots too.
  const std::string perceived =
      R"({"containerSymbol":"symbol","isAlike":true,"label":"Save","rowText":"Item 5","tag":"button"})";
  EXPECT_EQ(json::to_string(json::View(runs_of(js::kStandIns)[0].params)["args"][1].copy()), perceived);
  EXPECT_EQ(json::to_string(json::View(checks().at(0).params)["args"][1].copy()),
            R"({"container":null,"isAlike":true,"label":"Save","rowText":"Item 5","tag":"button"})");
}

// The source, and the destination, are held to what their lookups held them to in the call that arms the press's
// record, and by its listener when the button goes down. A press that the page was kept from, or that reached another
// element, carries nothing: the button comes up where it went down.
TEST_F(DragTest, ThePressIsHeldToTheSourceAndTheDestination) {
  json::Value elements = *json::parse(R"([{"tag": "button", "text": "", "selector": "#save", "rowText": "Item 3"}])");
  const PerceivedPlaces places = PerceivedPlaces::take_from(elements.get_array());
  context.places = &places;
  on_check({std::string(kStands)});
  const std::string arm = browser_assets::with_container_symbol(js::kArmClickArrival);
  on_release([this] { box->x += 30; });

  EXPECT_THAT(success(onto_bin()), StartsWith("Dragged \"Save\" onto \"Bin\""));
  const SdkRequest armed = runs_of(arm).at(0);
  EXPECT_EQ(armed.arg(1)["identity"]["rowText"].string(), "Item 3");
  EXPECT_EQ(armed.arg(1)["destination"]["identity"]["label"].string(), "Bin");
  EXPECT_TRUE(armed.arg(1)["keepsStrayPress"].boolean());
  EXPECT_LT(order_of(armed), order_of(sdk.last("down")));
  EXPECT_LT(order_of(sdk.last("down")), order_of(runs_of(js::kPressArrival).at(0)));

  const std::string changed =
      "Execution error: target changed at the press: \"Save\" was perceived in the row \"Item 3\", and the element "
      "about to be pressed stands in the row \"Item 4\"";
  on_script(arm, {R"({"found": "Save", "row": "Item 4"})"});
  EXPECT_EQ(failure(by(30)), changed);
  EXPECT_EQ(sdk.count("down"), 0u);

  on_script(arm, {"null"});
  for (const auto& [record, text] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {R"({"withheld": {"found": "Save", "row": "Item 4"}})", changed},
           {R"({"withheld": {"found": "Bin", "row": "Item 9", "destination": true}})",
            "Execution error: drop target changed at the press: what stands where \"Bin\" was found now reads \"Bin\""},
           {R"({"withheld": {"found": "", "row": "", "unreadable": "the row is guarded", "destination": true}})",
            "Execution error: could not confirm the drop target \"Bin\" at the press: the row is guarded"},
           {R"({"missed": "the press landed on <div>"})",
            "Execution error: the press did not reach the dragged element: the press landed on <div>"},
       }) {
    on_script(js::kPressArrival, {std::string(record)});
    EXPECT_EQ(failure(onto_bin()), text);
    EXPECT_EQ(sdk.count("up"), 1u);
    EXPECT_TRUE(carried_through().empty());
    EXPECT_EQ(sdk.count("bridge/invoke"), 0u);
    // The release is kept from the page as well, until the record is ended.
    EXPECT_LT(order_of(sdk.last("up")), order_of(runs_of(js::kEndClickArrival).at(0)));
  }
  on_script(js::kPressArrival, [](const SdkRequest&) { return SdkAnswer::error("X", "no answer"); });
  EXPECT_EQ(failure(by(30)),
            "Execution error: could not confirm that the press reached the dragged element: remote RPC error X: no "
            "answer");
  EXPECT_TRUE(carried_through().empty());
}

TEST_F(DragTest, AChangeOfTheDestinationAloneCounts) {
  const std::string unchanged = R"({"outerHTML": "<ul>"})";
  on_script(js::kDragState, {unchanged, unchanged, unchanged, R"({"outerHTML": "<ul class=full>"})"});
  on_script(js::kIsDraggable, {"true"});
  sdk.on("bridge/invoke", SdkAnswer::error("IGNORED"));
  EXPECT_THAT(success(onto_bin()), StartsWith("Dragged \"Save\" onto \"Bin\" at (140,230). Element now at (100,200)."));
  EXPECT_EQ(sdk.last("bridge/invoke").arg(2)["end"]["y"].number(), 230);
}

// A page may render the source anew on the drop itself, before the button comes up, or while the pointer rests.
TEST_F(DragTest, ASourceRenderedAnewBeforeTheReleaseIsJudgedAfterIt) {
  on_script(js::kConnectedAfterFrames,
            [this](const SdkRequest&) { return SdkAnswer::parsed(sdk.count("down") ? "false" : "true"); });
  on_script(js::kIsConnected, {"false"});
  on_script(js::kStandIns, {"1"});
  on_release([this] { box->x += 240; });
  EXPECT_EQ(success(by(240)),
            "Dragged \"Save\" by (240, 0)px from (140,220). Element now at (340,200). No nearby text changed.");
  EXPECT_EQ(sdk.count("up"), 1u);
  // The rests end with the source that left the page.
  EXPECT_EQ(std::ranges::count(while_pressed(), std::string_view(js::kConnectedAfterFrames), &SdkRequest::script), 1);

  // A draggable source that the page took the drop of and rendered anew at once is not carried on.
  on_script(js::kIsDraggable, {"true"});
  EXPECT_THAT(success(by(240)), StartsWith("Dragged \"Save\" by (240, 0)px from (380,220). Element now at (580,200)."));
  EXPECT_EQ(carried_through().size(), 0u);
}

TEST_F(DragTest, TheButtonComesUpWhateverFailsWhileItIsDown) {
  on_script(js::kIsConnected, [](const SdkRequest&) { return SdkAnswer::error("X", "Target closed"); });
  EXPECT_EQ(failure(onto_bin()), "Execution error: remote RPC error X: Target closed");
  EXPECT_EQ(sdk.count("up"), 1u);

  on_script(js::kConnectedAfterFrames, {"true", "true", "false", "true"});
  EXPECT_EQ(failure(onto_bin()), "Execution error: action target detached during pointer approach");
  EXPECT_EQ(sdk.count("up"), 1u);
}

// After a drop that the page took, a source that cannot be read may have been rendered anew: the element under the
// pointer now may be another, which is not carried off. A drop that took the page elsewhere leaves nothing to carry.
TEST_F(DragTest, ASourceThatCannotBeReadAfterTheDropIsNotCarriedOn) {
  on_script(js::kIsDraggable, {"true"});
  const auto once = [this](SdkAnswer first) {
    on_script(js::kIsConnected, [first, run = std::make_shared<int>()](const SdkRequest&) {
      return (*run)++ == 0 ? first : SdkAnswer::parsed("true");
    });
  };
  once(SdkAnswer::error("X", "no answer"));
  EXPECT_EQ(failure(by(240)),
            "Execution error: could not read whether the dragged element is still on the page: remote RPC error X: "
            "no answer");
  EXPECT_EQ(carried_through().size(), 0u);
  EXPECT_EQ(sdk.count("up"), 1u);

  once(SdkAnswer::error("X", "Execution context was destroyed, most likely because of a navigation"));
  on_release([this] { box->x += 240; });
  EXPECT_THAT(success(by(240)), StartsWith("Dragged \"Save\" by (240, 0)px from (140,220)."));
  // The pointer rests where it went down.
  EXPECT_THAT(carried_through(), ::testing::Each(Point{140, 220}));
}

TEST_F(DragTest, AnElementThatNeverKeepsStillIsNotPressed) {
  on_script(js::kConnectedAfterFrames, [this](const SdkRequest&) {
    box->x += 3;
    return true;
  });
  EXPECT_EQ(failure(by(30)), "Execution error: action target geometry did not stabilize during pointer approach");
  EXPECT_EQ(runs_of(js::kConnectedAfterFrames).size(), 6u);
  EXPECT_EQ(sdk.count("down"), 0u);
}

TEST_F(DragTest, ASliderIsNudgedByUpToFiveSteps) {
  box->width = 200;
  on_script(js::kRangeInfo, {R"({"min": 0, "max": 100, "step": 1})"});
  on_script(js::kRangeValue, {"50", "48", "70", "50"});

  EXPECT_EQ(success(by(-3)), "Nudged \"Save\" by -2 steps (ArrowLeft). Value: 50 → 48. No nearby text changed.");
  EXPECT_THAT(keys_pressed(), ElementsAre("ArrowLeft", "ArrowLeft"));
  EXPECT_EQ(success(by(11)), "Dragged \"Save\" by (11, 0)px from (200,220). Range value: 70. No nearby text changed.");
  EXPECT_THAT(keys_pressed(), ElementsAre());
  EXPECT_THAT(failure(by(10)), HasSubstr("the range value did not change (still 50)"));
  EXPECT_THAT(keys_pressed(), ::testing::ElementsAreArray(std::vector<std::string>(5, "ArrowRight")));
}

// A value that cannot be read, after the drag or after the keys, is neither a change nor the lack of one.
TEST_F(DragTest, ASliderWhoseValueCannotBeReadIsNotJudgedOnIt) {
  box->width = 200;
  on_script(js::kRangeInfo, {R"({"min": 0, "max": 100, "step": 1})"});
  const std::string unread =
      "Could not tell whether the drag of \"Save\" landed: the range value could not be read. No nearby text changed.";
  const SdkAnswer no_answer = SdkAnswer::error("X", "no answer");
  for (const auto& [pixels, values] : std::initializer_list<std::pair<double, std::vector<SdkAnswer>>>{
           {30, {no_answer}},
           {30, {SdkAnswer::parsed("null")}},
           {3, {SdkAnswer::parsed("51"), no_answer}},
       }) {
    on_script(js::kRangeValue, [values, read = std::size_t{0}](const SdkRequest&) mutable {
      return values.at(std::min(read++, values.size() - 1));
    });
    const ActionResult result = execute(by(pixels));
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.page_acted);
    EXPECT_EQ(result.message, unread);
  }
  // Nor is a value that could not be read before the drag.
  on_script(js::kDragState, {R"({"rangeValue": null, "outerHTML": "<li>"})"});
  on_script(js::kRangeValue, {"70"});
  EXPECT_EQ(execute(by(30)).message, unread);
}

}  // namespace
}  // namespace galvertine::executor
