/*
 * Runs scroll actions against scripted page answers and checks both the report and the requests
 * sent. A viewport scroll reads the window position, turns the wheel and reads again; if the
 * window stayed put, an inner container or a scrolling script comes into play. A named container
 * is scrolled by one script. Queued answers are taken in order and the last one stays in force, so
 * their order decides which path a test takes.
 */
#include "executor_fixture.h"

namespace galvertine::executor {
namespace {

using actions::ScrollAmount;
using actions::ScrollDirection;

constexpr const char* kTop = R"({"x": 0, "y": 0})";
constexpr const char* kMoved =
    R"({"before": {"left": 0, "top": 0}, "after": {"left": 0, "top": 680}, "desc": "main#m"})";
// Before and after agree at a left of 5, so a lack of movement shows by comparing the two, not by
// a zero.
constexpr const char* kUnmoved = R"({"before": {"left": 5, "top": 0}, "after": {"left": 5, "top": 0}, "desc": "main"})";

using ScrollTest = ExecutorTest;

TEST_F(ScrollTest, TheWheelsNotchesAddUpToAShareOfTheViewport) {
  struct Case {
    actions::ScrollViewport action;
    Point distance;
    std::size_t notches;
  };
  // 680 is 0.85 of a height of 800 and 1088 is 0.85 of a width of 1280. An action without an
  // amount scrolls a page.
  for (const Case& expected :
       {Case{{.amount = ScrollAmount::Small}, {0, 200}, 3}, Case{{.amount = ScrollAmount::Page}, {0, 680}, 6},
        Case{{.direction = ScrollDirection::Up, .amount = ScrollAmount::Half}, {0, -400}, 3},
        Case{{.direction = ScrollDirection::Left}, {-1088, 0}, 8}}) {
    on_script(js::kWindowPosition, {kTop, R"({"x": 0, "y": 679.5})"});
    // The report tells the positions read from the page, 679.5 rounded to 680, so it is the same
    // whatever distance was asked for.
    EXPECT_THAT(success(expected.action), EndsWith(" from (0,0) to (0,680)"));
    Point sum;
    for (const SdkRequest& notch : sdk.requests("wheel")) sum = sum + point_of(notch);
    EXPECT_EQ(sum, expected.distance);
    EXPECT_EQ(sdk.count("wheel"), expected.notches);
    EXPECT_TRUE(runs_of(js::kScrollWindowBy).empty());
  }
}

TEST_F(ScrollTest, AScriptStandsInForASwallowedWheelAndForTheWayToTheEnd) {
  sdk.on("viewportSize", json::Object{{"width", 600}, {"height", 400}});
  // The first scroll uses three answers: before, after a wheel that moved nothing, and after the
  // script. The scroll to the end uses the other two.
  on_script(js::kWindowPosition, {kTop, kTop, R"({"x": 0, "y": 340})", kTop, R"({"x": 0, "y": 9000})"});
  EXPECT_EQ(success(actions::ScrollViewport{}), "Scrolled viewport down from (0,0) to (0,340)");
  EXPECT_EQ(runs_of(js::kScrollWindowBy).at(0).arg(1)["y"].number(), 340);
  EXPECT_EQ(context.pointer_position, (Point{300, 200}));

  success(actions::ScrollViewport{.amount = ScrollAmount::End});
  EXPECT_EQ(runs_of(js::kScrollWindowToEnd).size(), 1u);
  EXPECT_EQ(sdk.count("wheel"), 0u);
}

TEST_F(ScrollTest, AnInnerContainerMovesOnceWhetherByWheelOrByScript) {
  const std::string message =
      "Page viewport is at the down boundary — scrolled the inner scrollable container <main#m> down instead, from "
      "(0,0) to (0,680). This page's content scrolls inside that container.";
  on_script(js::kWindowPosition, {kTop});
  // The wheel moves the container in the first scroll. The second gets null and needs the script;
  // the third gets null again and a script that moves nothing.
  on_script(js::kWheelContainerMovement, {kMoved, "null"});
  on_script(js::kScrollInnerContainer, {kMoved, kUnmoved});

  EXPECT_EQ(success(actions::ScrollViewport{}), message);
  EXPECT_TRUE(runs_of(js::kScrollInnerContainer).empty());
  EXPECT_EQ(success(actions::ScrollViewport{}), message);

  const ActionResult stuck = execute(actions::ScrollViewport{});
  EXPECT_EQ(stuck.message, "Already at down boundary of page viewport");
  EXPECT_TRUE(stuck.success && !stuck.page_acted);
}

TEST_F(ScrollTest, ANamedContainerIsScrolledItselfOrThroughTheElementThatScrollsForIt) {
  constexpr const char* kItself = R"({"before": {"left": 0, "top": 0}, "after": {"left": 0, "top": 680}})";
  // One answer for each scroll below: moved itself, moved an element inside it (desc is given),
  // moved nothing, found nothing to scroll.
  on_script(js::kScrollContainer, {kItself, kMoved, kUnmoved, "null"});
  EXPECT_EQ(success(actions::ScrollViewport{.amount = ScrollAmount::End, .container = target}),
            "Scrolled container \"Save\" down from (0,0) to (0,680)");
  EXPECT_THAT(arguments_of("evaluate", 1),
              ElementsAre(R"([{"containerSymbol":"symbol","direction":"down","factor":0.85,"toEnd":true},)"
                          R"({"timeout":2000}])"));
  EXPECT_EQ(sdk.requests().at(release_of("locator0")).time, sdk.last("evaluate").time);

  EXPECT_EQ(success(actions::ScrollViewport{.container = target}),
            "Scrolled container \"Save\" down through the element that scrolls inside it, <main#m>, from (0,0) to "
            "(0,680)");

  const ActionResult stuck = execute(actions::ScrollViewport{.direction = ScrollDirection::Right, .container = target});
  EXPECT_EQ(stuck.message, "Already at right boundary of container \"Save\"");
  EXPECT_TRUE(stuck.success && !stuck.page_acted);

  const ActionResult unscrollable =
      execute(actions::ScrollViewport{.direction = ScrollDirection::Up, .container = target});
  EXPECT_EQ(unscrollable.message,
            "Container \"Save\" cannot scroll up: neither it nor anything in it scrolls that way");
  EXPECT_FALSE(unscrollable.success || unscrollable.page_acted);
}

}  // namespace
}  // namespace galvertine::executor
