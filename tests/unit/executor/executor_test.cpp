#include "browser_assets/page_scripts.h"
#include "executor/page/element_box.h"
#include "executor/page/target_resolution.h"
#include "executor/perceived_places.h"
#include "executor/result_text.h"
#include "executor_fixture.h"
#include "json/parse.h"
#include "json/writer.h"

namespace galvertine::executor {
namespace {

TEST(ResultText, LabelsFallBackAndAreCutByCharacters) {
  EXPECT_EQ(target_label({.label = "   ", .tag = "button"}, 40), "button");
  EXPECT_EQ(target_label({.label = " héllo wörld"}, 5), " héll");
  EXPECT_EQ(type_target_label({.label = "label", .input_label = std::string(31, 'x')}), std::string(30, 'x'));
  EXPECT_EQ(type_target_label({.label = "label", .input_label = " "}), "label");
}

TEST(ResultText, NumbersTakeTheShortestPlainForm) {
  for (const auto& [number, text] :
       std::vector<std::pair<std::optional<double>, std::string>>{{std::nullopt, "undefined"},
                                                                  {12.0, "12"},
                                                                  {-0.0, "0"},
                                                                  {-12.5, "-12.5"},
                                                                  {1e-7, "0.0000001"},
                                                                  {1e30, "9223372036854775807"}}) {
    EXPECT_EQ(number_text(number), text);
  }
  EXPECT_EQ(rounded_pair(-1.5, 679.5), "(-2,680)");
}

TEST(ResultText, OrdinalsTakeTheirSuffix) {
  for (const auto& [number, text] : std::vector<std::pair<std::int64_t, std::string>>{{1, "1st"},
                                                                                      {2, "2nd"},
                                                                                      {3, "3rd"},
                                                                                      {4, "4th"},
                                                                                      {11, "11th"},
                                                                                      {12, "12th"},
                                                                                      {13, "13th"},
                                                                                      {21, "21st"},
                                                                                      {22, "22nd"},
                                                                                      {103, "103rd"},
                                                                                      {111, "111th"}}) {
    EXPECT_EQ(ordinal(number), text);
  }
}

TEST(ResultText, ADriverErrorKeepsItsHeadlineAndItsDistinctHints) {
  EXPECT_EQ(check_actionability("\n Error: x \r\n  - waiting\n  - Element is not visible\r\n- Element is not visible\n"
                                "  - <div> intercepts pointer events"),
            "Error: x | Element is not visible | <div> intercepts pointer events");
  EXPECT_EQ(check_actionability(std::string(400, 'x')).size(), 300u);
  EXPECT_EQ(check_actionability(" \n"), "");
}

// A "Save" perceived in the row "Item 5", alike to another "Save".
constexpr std::string_view kSaveInItem5 =
    R"([{"tag": "button", "text": "Save", "selector": "#save", "rowText": "Item 5"},
                                              {"tag": "button", "text": "Save", "selector": "#other"}])";

// The places of a perception's elements, given as JSON.
PerceivedPlaces places_from(std::string_view elements) {
  json::Value parsed = *json::parse(elements);
  return PerceivedPlaces::take_from(parsed.get_array());
}

// What `of` answers, as text: "Item 2, alike", "unclear: Row 3 | Row 40", or "none".
std::string place_of(const PerceivedPlaces& places, const actions::ExecutionTarget& target) {
  const auto found = places.of(target);
  if (!found) return fmt::format("unclear: {} | {}", found.error().first_row, found.error().second_row);
  if (!*found) return "none";
  return fmt::format("{}{}", (*found)->row_text, (*found)->is_alike ? ", alike" : "");
}

TEST(PerceivedPlaces, KeepEachRowToThemselvesAndTellWhichControlsReadAlike) {
  json::Value elements = *json::parse(R"([
    {"tag": "button", "text": "Delete", "selector": "#d1", "rowText": "Item 1"},
    {"tag": "button", "text": "Delete", "selector": "#d2", "rowText": "Item 2"},
    {"tag": "button", "text": "Save", "selector": "#save"},
    {"tag": "button", "text": "Edit", "selector": ".ring > div:nth-of-type(2) > button", "rowText": "Row 2",
     "discoveryContainerSelector": ".ring", "discoveryContainerScrollTop": 0, "discoveryContainerScrollLeft": 0},
    {"tag": "button", "text": "Edit", "selector": ".ring > div:nth-of-type(2) > button", "rowText": "Row 20",
     "discoveryContainerSelector": ".ring", "discoveryContainerScrollTop": 540, "discoveryContainerScrollLeft": 0},
    {"tag": "button", "text": "Edit", "selector": ".ring > div:nth-of-type(2) > button", "rowText": "Row 7",
     "discoveryContainerSelector": "x-list:nth-of-type(2)>>S>>.ring", "discoveryContainerScrollTop": 540,
     "discoveryContainerScrollLeft": 0}
  ])");
  const PerceivedPlaces places = PerceivedPlaces::take_from(elements.get_array());

  for (const json::Value& element : elements.get_array()) EXPECT_FALSE(element.get_object().contains("rowText"));
  EXPECT_EQ(place_of(places, {.selector = "#d2"}), "Item 2, alike");
  EXPECT_EQ(place_of(places, {.selector = "#save"}), "");
  EXPECT_EQ(place_of(places, {.selector = "#missing"}), "none");
  const std::string ring = ".ring > div:nth-of-type(2) > button";
  EXPECT_EQ(place_of(places, {.selector = ring, .discovery_container_scroll = {{.selector = ".ring", .top = 540}}}),
            "Row 20, alike");
  EXPECT_EQ(place_of(places, {.selector = ring, .discovery_container_scroll = {{.selector = ".ring", .top = 270}}}),
            "none");
  // The same list in a second copy of its component is another container at the same offset.
  const actions::ContainerScrollRecipe second{.selector = "x-list:nth-of-type(2)>>S>>.ring", .top = 540};
  EXPECT_EQ(place_of(places, {.selector = ring, .discovery_container_scroll = second}), "Row 7, alike");
}

// What is typed into a target may be quoted only where a record of it was perceived and none of its records holds a
// password.
TEST(PerceivedPlaces, KeepToThemselvesWhichFieldsHoldAPassword) {
  json::Value elements = *json::parse(R"([
    {"tag": "input", "text": "", "selector": "#pin", "holdsPassword": true},
    {"tag": "input", "text": "", "selector": "#name"},
    {"tag": "input", "text": "", "selector": "#shown", "path": "a"},
    {"tag": "input", "text": "", "selector": "#shown", "path": "b", "holdsPassword": true}
  ])");
  const PerceivedPlaces places = PerceivedPlaces::take_from(elements.get_array());

  EXPECT_FALSE(elements.get_array()[0].get_object().contains("holdsPassword"));
  EXPECT_FALSE(places.may_show_typing({.selector = "#pin"}));
  EXPECT_TRUE(places.may_show_typing({.selector = "#name"}));
  EXPECT_FALSE(places.may_show_typing({.selector = "#shown"}));
  EXPECT_FALSE(places.may_show_typing({.selector = "#missing"}));
}

// A board's column holds its cards, also where they lie in its shadow root; an element whose path only begins as the
// column's does, as its tenth sibling's, holds nothing of it.
TEST(PerceivedPlaces, TellWhichElementsHoldOtherRecords) {
  const PerceivedPlaces places = places_from(R"([
    {"tag": "section", "text": "Done Pay rent", "selector": "#done", "path": "html[1]>body[1]>section[1]"},
    {"tag": "div", "text": "Pay rent", "selector": "#rent", "path": "html[1]>body[1]>section[1]>div[1]"},
    {"tag": "section", "text": "Later", "selector": "#later", "path": "html[1]>body[1]>section[10]"},
    {"tag": "x-column", "text": "Ideas", "selector": "x-column", "path": "html[1]>body[1]>x-column[1]"},
    {"tag": "div", "text": "Idea 1", "selector": "div", "path": "html[1]>body[1]>x-column[1]>>S>>div[1]"}
  ])");
  const auto holds = [&](std::string selector) {
    return (*places.of({.selector = std::move(selector)}))->holds_others;
  };

  EXPECT_TRUE(holds("#done"));
  EXPECT_FALSE(holds("#rent"));
  EXPECT_FALSE(holds("#later"));
  EXPECT_TRUE(holds("x-column"));
}

// A day of a calendar reads its number in every month: the names that its record gives it besides its text tell which,
// as far as the records of its selector agree on them. A field's placeholder is a prompt, and no such name.
TEST(PerceivedPlaces, KeepTheNamesThatARecordGivesAnElementBesidesItsText) {
  const PerceivedPlaces places = places_from(R"([
    {"tag": "td", "text": "15", "selector": "#day", "attrs": {"title": "2027-01-15", "class": "cell"}},
    {"tag": "input", "text": "", "selector": "#name", "attrs": {"aria-label": "Name", "placeholder": "Ada", "alt": ""}},
    {"tag": "td", "text": "3", "selector": "#moved", "path": "a", "attrs": {"title": "2027-01-03"}},
    {"tag": "td", "text": "3", "selector": "#moved", "path": "b", "attrs": {"title": "2027-02-03"}},
    {"tag": "button", "text": "Save", "selector": "#save"}
  ])");
  const auto names_of = [&](std::string selector) {
    return json::to_string((*places.of({.selector = std::move(selector)}))->names);
  };

  EXPECT_EQ(names_of("#day"), R"({"title":"2027-01-15"})");
  EXPECT_EQ(names_of("#name"), R"({"aria-label":"Name"})");
  EXPECT_EQ(names_of("#moved"), "{}");
  EXPECT_EQ(names_of("#save"), "{}");
}

// One selector perceived in several rows: a list that scrolls with the window shows other rows in the same elements,
// and alike components or frames have alike selectors inside them. What the target carries picks its own record, and
// where nothing does, the place is unclear rather than unchecked.
TEST(PerceivedPlaces, RecordsOfOneSelectorInDifferentRowsAreToldApartByWhatTheTargetCarries) {
  json::Value elements = *json::parse(R"([
    {"tag": "button", "text": "Like", "selector": "#feed > div:nth-of-type(3) > button", "rowText": "Post 3",
     "path": "html[1]>body[1]>div[1]>div[3]>button[1]", "discoveryScrollX": 0, "discoveryScrollY": 0},
    {"tag": "button", "text": "Like", "selector": "#feed > div:nth-of-type(3) > button", "rowText": "Post 30",
     "path": "html[1]>body[1]>div[1]>div[3]>button[1]", "discoveryScrollX": 0, "discoveryScrollY": 900},
    {"tag": "button", "text": "Like", "selector": "#feed > div:nth-of-type(3) > button", "rowText": "Post 30",
     "path": "html[1]>body[1]>div[1]>div[3]>button[1]", "discoveryScrollX": 0, "discoveryScrollY": 1200},
    {"tag": "button", "text": "Like", "selector": "button", "rowText": "Ada's card",
     "path": "html[1]>body[1]>x-card[1]>>S>>article[1]>button[1]", "discoveryScrollX": 0, "discoveryScrollY": 0},
    {"tag": "button", "text": "Like", "selector": "button", "rowText": "Bob's card",
     "path": "html[1]>body[1]>x-card[2]>>S>>article[1]>button[1]", "discoveryScrollX": 0, "discoveryScrollY": 0},
    {"tag": "a", "text": "Share", "selector": "button", "rowText": "Cy's card",
     "path": "html[1]>body[1]>x-card[3]>>S>>article[1]>a[1]", "discoveryScrollX": 0, "discoveryScrollY": 0}
  ])");
  const PerceivedPlaces places = PerceivedPlaces::take_from(elements.get_array());
  const std::string row = "#feed > div:nth-of-type(3) > button";
  const std::string_view ada = "html[1]>body[1]>x-card[1]>>S>>article[1]>button[1]";
  const std::string_view bob = "html[1]>body[1]>x-card[2]>>S>>article[1]>button[1]";

  struct Case {
    actions::ExecutionTarget target;
    std::string_view place;
  };
  for (const auto& [target, place] : std::vector<Case>{
           {{.selector = row, .discovery_scroll = {{0, 0}}}, "Post 3, alike"},
           {{.selector = row, .discovery_scroll = {{0, 1200}}}, "Post 30, alike"},
           {{.selector = row}, "unclear: Post 3 | Post 30"},
           // A scroll position at which no record was made names none of them.
           {{.selector = row, .discovery_scroll = {{0, 450}}}, "unclear: Post 3 | Post 30"},
           {{.selector = row, .fallback_dom_path = "html[1]>body[1]>div[1]>div[3]>button[1]"},
            "unclear: Post 3 | Post 30"},
           {{.selector = "button", .fallback_dom_path = std::string(bob)}, "Bob's card, alike"},
           {{.selector = "button", .fallback_dom_path = std::string(ada), .discovery_scroll = {{0, 0}}},
            "Ada's card, alike"},
           {{.selector = "button", .discovery_scroll = {{0, 0}}}, "unclear: Ada's card | Bob's card"},
           // A record of another tag or text is not the target's, and a label that is no record's text tells nothing.
           {{.label = "Share", .tag = "a", .selector = "button"}, "Cy's card"},
           {{.label = "Like", .tag = "button", .selector = "button"}, "unclear: Ada's card | Bob's card"},
           {{.label = "Like it", .tag = "button", .selector = "button"}, "unclear: Ada's card | Bob's card"},
       }) {
    EXPECT_EQ(place_of(places, target), place) << target.selector << " " << target.fallback_dom_path.value_or("");
  }
}

// A list that a frame's own window virtualises shows other rows under one selector and path as the frame scrolls:
// frames are put back only where all the records that the target may have been made from agree on them.
TEST(PerceivedPlaces, FramesArePutBackOnlyWhereTheTargetsRecordsAgreeOnThem) {
  const auto record = [](double frame_y) {
    return fmt::format(R"({{"tag": "button", "text": "Open", "selector": "li:nth-of-type(2) > button",
      "path": "html[1]>body[1]>iframe[1]>>F>>html[1]>body[1]>ul[1]>li[2]>button[1]",
      "discoveryScrollX": 0, "discoveryScrollY": 0,
      "discoveryFrames": [{{"framePath": "html[1]>body[1]>iframe[1]", "discoveryScrollX": 0,
                            "discoveryScrollY": {}}}]}})",
                       frame_y);
  };
  const actions::ExecutionTarget target{.selector = "li:nth-of-type(2) > button", .discovery_scroll = {{0, 0}}};
  json::Value one = *json::parse("[" + record(600) + "]");
  EXPECT_THAT(PerceivedPlaces::take_from(one.get_array()).frame_scrolls(target),
              ElementsAre(FrameScroll{"html[1]>body[1]>iframe[1]", {0, 600}}));
  json::Value apart = *json::parse("[" + record(0) + "," + record(600) + "]");
  EXPECT_THAT(PerceivedPlaces::take_from(apart.get_array()).frame_scrolls(target), ElementsAre());
  json::Value agreeing = *json::parse("[" + record(600) + "," + record(600) + "]");
  EXPECT_THAT(PerceivedPlaces::take_from(agreeing.get_array()).frame_scrolls(target),
              ElementsAre(FrameScroll{"html[1]>body[1]>iframe[1]", {0, 600}}));
}

TEST(ShadowHostSelectors, DropOnlyTheHtmlAndBodyTags) {
  EXPECT_THAT(shadow_host_selectors("html>body[1]>app-root>>S>>div[2]>my-button>>S>>button"),
              ElementsAre("app-root", "div:nth-of-type(2) > my-button"));
  EXPECT_THAT(shadow_host_selectors("html>body>body-panel>html-view[3]>>S>>a"),
              ElementsAre("body-panel > html-view:nth-of-type(3)"));
  EXPECT_THAT(shadow_host_selectors("html>body>>S>>item[a1]>item[]>>S>>a"), ElementsAre("body", "item[a1] > item[]"));
  EXPECT_THAT(shadow_host_selectors("html>body>a"), ElementsAre());
}

TEST_F(ExecutorTest, ActionsThatNeedNoPageAreAnsweredWithoutIt) {
  const ActionResult done = execute(actions::Done{.reason = "gave up", .task_complete = false});
  EXPECT_TRUE(done.success && !done.page_acted && done.message == "gave up");
  EXPECT_FALSE(std::get<actions::Done>(done.outcome.value()).task_complete);
  EXPECT_EQ(std::get<actions::Error>(execute(actions::Error{"broken"}).outcome.value()).reason, "broken");
  EXPECT_THAT(failure(actions::InvalidAction{"why"}), StartsWith("The requested action could not be resolved."));
  EXPECT_EQ(failure(actions::ReadPage{}), "Action readPage is handled by a different native subsystem");

  tasks = {{.id = "old"}, {.id = "older"}};
  EXPECT_EQ(execute(actions::UpdateTasks{.tasks = {{.id = "new"}}}).message, "Updated 1 tasks");
  EXPECT_THAT(tasks, ElementsAre(actions::TaskItem{.id = "new"}));
  EXPECT_THAT(sdk.names(), ElementsAre());
}

TEST_F(ExecutorTest, TheLocatorPlanIsReplayedAfterTheContainerIsScrolledBack) {
  target.locator_steps = {actions::FrameLocator{"iframe"}, actions::Locator{"a"}, actions::First{}};
  target.discovery_container_scroll = {.selector = "ul", .top = 120};
  on_script(js::kRestoreContainerScroll, [](const SdkRequest&) { return SdkAnswer::error("GONE"); });
  on_check({std::string(kStands)});

  EXPECT_EQ(success(actions::Scroll{.target = target}), "Scrolled \"Save\" into view");
  EXPECT_EQ(runs_of(js::kRestoreContainerScroll).at(0).arg(1)["top"].number(), 120);
  EXPECT_EQ(sdk.last("locator").target, "frameLocator0");
  EXPECT_EQ(sdk.last("first").target, "locator1");
  EXPECT_EQ(sdk.last("elementHandle").target, "first2");
  // What is scrolled is the element that the check of the located one hands back.
  ASSERT_EQ(checks().size(), 1u);
  EXPECT_EQ(checks()[0].target, "ElementHandle3");
  EXPECT_EQ(sdk.last("evaluate").target, "ElementHandle4");
  EXPECT_EQ(arguments_of("evaluate", 1).back(), R"(["center",{"timeout":2000}])");
  EXPECT_EQ(elapsed(), 120ms + 200ms);
  // The element and the locator are given back before the pause.
  EXPECT_EQ(sdk.requests().at(release_of("ElementHandle4")).time, sdk.last("evaluate").time);
  EXPECT_EQ(sdk.requests().at(release_of("first2")).time, sdk.last("evaluate").time);
}

// A list that the window virtualises mounts the target only with the window where it was found, and the container that
// holds the target may be one of its rows. A window that stands there already is not waited for.
TEST_F(ExecutorTest, TheWindowIsPutBackWhereTheTargetWasFoundBeforeItsContainerAndItsLookup) {
  target.discovery_scroll = {0, 2400};
  target.discovery_container_scroll = {.selector = "ul", .top = 120};
  const std::string check = browser_assets::with_container_symbol(js::kConfirmTarget);
  on_script(check, {R"({"verdict": "same", "found": "Save", "row": ""})"});
  for (const auto& [moved, settled] : {std::pair{"true", 100ms}, std::pair{"false", 0ms}}) {
    on_script(js::kRestoreWindowScroll, {moved});
    const base::Instant start = base::now();

    EXPECT_EQ(success(actions::Scroll{.target = target}), "Scrolled \"Save\" into view");
    const std::vector<SdkRequest> windows = runs_of(js::kRestoreWindowScroll);
    ASSERT_FALSE(windows.empty());
    EXPECT_EQ(windows.back().arg(1)["y"].number(), 2400);
    EXPECT_EQ(windows.back().arg(1)["tolerancePx"].number(), kWindowScrollTolerancePx);
    EXPECT_EQ(windows.back().time, start);
    EXPECT_EQ(runs_of(js::kRestoreContainerScroll).back().time, start + settled);
    EXPECT_EQ(sdk.last("locator").time, start + settled + 120ms);
  }
}

// A list that a frame's own window virtualises mounts the target only with that window where it was found, which the
// page's window does not move. Each frame on the target's way is put back in its own document, outermost first, as its
// record says, before the lookup; one whose window stands there already is not waited for. A frame that cannot be
// reached is left where it stands, and the lookup goes on.
TEST_F(ExecutorTest, TheFramesOnTheWayArePutBackWhereTheTargetWasFoundBeforeItsLookup) {
  constexpr std::string_view kOuter = "html[1]>html[1]>body[1]>iframe[1]";
  constexpr std::string_view kInner = "html[1]>html[1]>body[1]>iframe[1]>>F>>html[1]>html[1]>body[1]>div[1]>iframe[2]";
  const std::string path = std::string(kInner) + ">>F>>html[1]>html[1]>body[1]>button[1]";
  json::Value elements = *json::parse(fmt::format(
      R"([{{"tag": "button", "text": "Save", "selector": "#save", "path": "{}",
           "discoveryScrollX": 0, "discoveryScrollY": 0, "discoveryFrames": [
             {{"framePath": "{}", "discoveryScrollX": 0, "discoveryScrollY": 300}},
             {{"framePath": "{}", "discoveryScrollX": 5, "discoveryScrollY": 480}}]}},
          {{"tag": "button", "text": "Save", "selector": "#save", "path": "html[1]>html[1]>body[1]>button[4]",
           "discoveryScrollX": 0, "discoveryScrollY": 0}}])",
      path, kOuter, kInner));
  const PerceivedPlaces places = PerceivedPlaces::take_from(elements.get_array());
  context.places = &places;
  target.inside_frame = true;
  target.fallback_dom_path = path;
  target.discovery_scroll = {0, 0};
  target.locator_steps = {actions::FrameLocator{"iframe"}, actions::FrameLocator{"div > iframe:nth-of-type(2)"},
                          actions::Locator{"#save"}, actions::First{}};
  const std::string check = browser_assets::with_container_symbol(js::kConfirmTarget);
  on_script(check, {R"({"verdict": "same", "found": "Save", "row": ""})"});
  std::vector<std::string> frames;
  sdk.on("contentFrame", [&](const SdkRequest&) {
    const protocol::BridgeReference frame = new_object("Frame");
    frames.push_back(frame.id);
    return SdkAnswer(frame);
  });
  // The outer frame stands where the target was found; the inner one is moved.
  on_script(js::kRestoreWindowScroll, [](const SdkRequest& request) {
    return SdkAnswer::parsed(request.arg(1)["y"].number() == 480 ? "true" : "false");
  });

  const base::Instant start = base::now();
  EXPECT_EQ(success(actions::Scroll{.target = target}), "Scrolled \"Save\" into view");
  const std::vector<SdkRequest> windows = runs_of(js::kRestoreWindowScroll);
  ASSERT_EQ(windows.size(), 3u);
  EXPECT_EQ(windows[0].target, "page");
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(windows[1].target, frames[0]);
  EXPECT_EQ(json::to_string(*windows[1].arg(1).get()), R"({"tolerancePx":2.0,"x":0.0,"y":300.0})");
  EXPECT_EQ(windows[2].target, frames[2]);
  EXPECT_EQ(json::to_string(*windows[2].arg(1).get()), R"({"tolerancePx":2.0,"x":5.0,"y":480.0})");
  // Each frame is reached through the owners on its path, the inner one's within the outer frame's document.
  const std::vector<SdkRequest> walks = runs_of(js::kFindThroughShadowHosts);
  ASSERT_EQ(walks.size(), 3u);
  EXPECT_EQ(walks[1].target, "page");
  EXPECT_EQ(*walks[1].arg(1)["innerCss"].string(), "iframe:nth-of-type(1)");
  EXPECT_EQ(walks[2].target, frames[1]);
  EXPECT_EQ(*walks[2].arg(1)["innerCss"].string(), "div:nth-of-type(1) > iframe:nth-of-type(2)");
  EXPECT_EQ(sdk.last("frameLocator").time, start + 100ms);

  // Where an owner shows no frame, nothing more is put back.
  sdk.on("contentFrame", SdkAnswer());
  EXPECT_EQ(success(actions::Scroll{.target = target}), "Scrolled \"Save\" into view");
  EXPECT_EQ(runs_of(js::kRestoreWindowScroll).size(), 1u);
  EXPECT_EQ(runs_of(js::kFindThroughShadowHosts).size(), 1u);
}

// A container in a frame may be mounted only by the frame's own window: the frames are put back before it.
TEST_F(ExecutorTest, AContainerInAFrameIsPutBackAfterTheFramesOnItsWay) {
  constexpr std::string_view kFrame = "html[1]>html[1]>body[1]>iframe[1]";
  const std::string path = std::string(kFrame) + ">>F>>html[1]>html[1]>body[1]>ul[1]>li[4]>button[1]";
  json::Value elements = *json::parse(fmt::format(
      R"([{{"tag": "button", "text": "Save", "selector": "li > button", "path": "{}",
           "discoveryScrollX": 0, "discoveryScrollY": 0,
           "discoveryContainerSelector": "ul", "discoveryContainerScrollTop": 120, "discoveryContainerScrollLeft": 0,
           "discoveryFrames": [{{"framePath": "{}", "discoveryScrollX": 0, "discoveryScrollY": 300}}]}}])",
      path, kFrame));
  const PerceivedPlaces places = PerceivedPlaces::take_from(elements.get_array());
  context.places = &places;
  target.selector = "li > button";
  target.inside_frame = true;
  target.fallback_dom_path = path;
  target.discovery_scroll = {0, 0};
  target.discovery_container_scroll = {.selector = "ul", .top = 120};
  target.locator_steps = {actions::FrameLocator{"iframe"}, actions::Locator{"li > button"}, actions::First{}};
  const std::string check = browser_assets::with_container_symbol(js::kConfirmTarget);
  on_script(check, {R"({"verdict": "same", "found": "Save", "row": ""})"});
  sdk.on("contentFrame", [&](const SdkRequest&) { return SdkAnswer(new_object("Frame")); });
  // The frame is moved, and settles before the container is put back.
  on_script(js::kRestoreWindowScroll, [](const SdkRequest& request) {
    return SdkAnswer::parsed(request.arg(1)["y"].number() == 300 ? "true" : "false");
  });

  const base::Instant start = base::now();
  EXPECT_EQ(success(actions::Scroll{.target = target}), "Scrolled \"Save\" into view");
  ASSERT_EQ(runs_of(js::kRestoreWindowScroll).size(), 2u);
  ASSERT_FALSE(runs_of(js::kRestoreContainerScroll).empty());
  EXPECT_EQ(runs_of(js::kRestoreContainerScroll).front().time, start + 100ms);
}

TEST_F(ExecutorTest, AnActionIsNotMadeOnWhatAScrolledBackContainerNowShowsInTheTargetsPlace) {
  target.discovery_container_scroll = {.selector = "#grid", .top = 240};
  on_check({R"({"verdict": "changed", "found": "Row 15", "row": ""})"});
  const std::vector<actions::ExecutionAction> actions = {
      actions::Click{.target = target},
      actions::TypeText{.target = target, .text = "hello"},
      actions::SelectOption{.target = target, .value = "dark"},
      actions::Drag{.target = target, .delta_x = 40},
      actions::Scroll{.target = target},
  };
  for (const actions::ExecutionAction& action : actions) {
    EXPECT_EQ(failure(action),
              "Execution error: target changed: with its scrolled container back where \"Save\" was found, it reads "
              "\"Row 15\"");
    EXPECT_EQ(sdk.count("move") + sdk.count("click") + sdk.count("press") + choices().size(), 0u);
    EXPECT_THAT(runs_of(js::kScrollIntoView), ElementsAre());
    // It looks once the container is back and the locator replayed, at the element that the locator finds; why no
    // element stands for the target is read from what that one run of the check handed back.
    ASSERT_EQ(checks().size(), 1u);
    EXPECT_EQ(sdk.last("elementHandle").target, "locator0");
    EXPECT_EQ(checks()[0].target, "ElementHandle1");
    EXPECT_EQ(
        json::to_string(json::View(checks()[0].params)["args"].elements().subspan(1)),
        R"([{"container":"#grid","isAlike":false,"label":"Save","rowText":null,"tag":"button"},{"timeout":2000}])");
    EXPECT_EQ(sdk.last("jsonValue").target, "JSHandle2");
    EXPECT_EQ(sdk.count("elementHandle") + sdk.count("jsonValue"), 2u);
  }

  // Where the page replaced what serializes answers, the reason comes as the JSON text after a mark.
  on_check({R"("\u0000galvertine-json\u0000{\"verdict\": \"changed\", \"found\": \"Row 15\", \"row\": \"\"}")"});
  EXPECT_EQ(failure(actions::Click{.target = target}),
            "Execution error: target changed: with its scrolled container back where \"Save\" was found, it reads "
            "\"Row 15\"");

  // What reads as the target there is told by its row, which is what differs.
  for (const auto& [answer, where] : std::vector<std::pair<std::string, std::string>>{
           {R"({"verdict": "changed", "found": "Save", "row": "Draft 4"})", "in the row \"Draft 4\""},
           {R"({"verdict": "changed", "found": "Save", "row": "", "order": 2})",
            "as the 3rd of the alike controls of its list"},
       }) {
    on_check({answer});
    EXPECT_EQ(failure(actions::Click{.target = target}),
              "Execution error: target changed: with its scrolled container back where \"Save\" was found, it reads "
              "\"Save\" " +
                  where);
  }

  // A check that cannot be made, or whose answer is no element and no reason, is no pass.
  for (const char* answer : {"null", R"({"verdict": "maybe"})", R"({"verdict": "same", "found": "Save", "row": ""})"}) {
    on_check({answer});
    EXPECT_THAT(failure(actions::Click{.target = target}),
                StartsWith("Execution error: could not confirm the target \"Save\": "));
    EXPECT_EQ(sdk.count("move") + sdk.count("click"), 0u);
  }
  sdk.on("evaluateHandle", [](const SdkRequest&) { return SdkAnswer::error("X", "Execution context was destroyed"); });
  EXPECT_EQ(failure(actions::Click{.target = target}),
            "Execution error: could not confirm the target \"Save\": remote RPC error X: Execution context was "
            "destroyed");
  on_check({std::string(kStands)});
  EXPECT_THAT(success(actions::Click{.target = target}), StartsWith("Clicked \"Save\""));
  EXPECT_EQ(sdk.count("jsonValue"), 0u);
  // Without a container to restore or a record to hold it against, there is nothing to check.
  target.discovery_container_scroll.reset();
  EXPECT_THAT(success(actions::Click{.target = target}), StartsWith("Clicked \"Save\""));
  EXPECT_THAT(checks(), ElementsAre());
}

TEST_F(ExecutorTest, ATargetPerceivedInARowIsActedOnOnlyWhereItsRowStillStands) {
  const PerceivedPlaces places = places_from(kSaveInItem5);
  context.places = &places;
  on_check({R"({"verdict": "changed", "found": "Save", "row": "Item 6"})"});

  for (const actions::ExecutionAction& action :
       std::vector<actions::ExecutionAction>{actions::Click{.target = target}, actions::TypeText{.target = target}}) {
    EXPECT_EQ(failure(action),
              "Execution error: target changed: \"Save\" was perceived in the row \"Item 5\", and what its locator "
              "finds now stands in the row \"Item 6\"");
    EXPECT_EQ(sdk.count("move") + sdk.count("click") + sdk.count("press"), 0u);
    ASSERT_EQ(checks().size(), 1u);
    EXPECT_EQ(
        json::to_string(json::View(checks()[0].params)["args"].elements().subspan(1)),
        R"([{"container":null,"isAlike":true,"label":"Save","rowText":"Item 5","tag":"button"},{"timeout":2000}])");
  }
}

// Where alike rows read the same or read nothing, the record's order among them tells the control apart: it is kept
// from the service with the row, taken into account where records of one selector disagree, and handed to the check.
TEST_F(ExecutorTest, ARowOrderIsKeptWithTheRowAndHandedToTheCheck) {
  json::Value elements = *json::parse(R"([
    {"tag": "button", "text": "Star", "selector": "#stars > button", "rowText": "", "rowOrder": 1},
    {"tag": "button", "text": "Star", "selector": "#stars > button", "rowText": "", "rowOrder": 2},
    {"tag": "button", "text": "Save", "selector": "#save", "rowOrder": 0}
  ])");
  const PerceivedPlaces places = PerceivedPlaces::take_from(elements.get_array());
  for (const json::Value& element : elements.get_array()) EXPECT_FALSE(element.get_object().contains("rowOrder"));
  EXPECT_EQ(place_of(places, {.selector = "#stars > button"}), "unclear:  | ");

  context.places = &places;
  on_check({std::string(kStands)});
  EXPECT_THAT(success(actions::Click{.target = target}), StartsWith("Clicked \"Save\""));
  EXPECT_EQ(
      json::to_string(json::View(checks()[0].params)["args"].elements().subspan(1)),
      R"([{"container":null,"isAlike":false,"label":"Save","rowOrder":0,"rowText":"","tag":"button"},{"timeout":2000}])");
}

// A row that reads nothing is never quoted in a failure: the control's place among the alike controls of its list is
// named instead, or that its row reads nothing where it has no such place.
TEST_F(ExecutorTest, AFailureNamesThePlaceOfAControlWhoseRowReadsNothing) {
  const PerceivedPlaces places = places_from(R"([
    {"tag": "button", "text": "Save", "selector": "#save", "rowText": "", "rowOrder": 1},
    {"tag": "button", "text": "Save", "selector": "#other", "rowText": "", "rowOrder": 2},
    {"tag": "button", "text": "Save", "selector": "#twice", "rowText": "", "rowOrder": 0},
    {"tag": "button", "text": "Save", "selector": "#twice", "rowText": "", "rowOrder": 3}
  ])");
  context.places = &places;
  const std::string perceived =
      "Execution error: target changed: \"Save\" was perceived as the 2nd of the alike "
      "controls of its list, and what its locator finds now stands ";
  for (const auto& [answer, stands] : std::vector<std::pair<std::string_view, std::string_view>>{
           {R"({"verdict": "changed", "found": "Save", "row": "", "order": 2})", "as the 3rd"},
           {R"({"verdict": "changed", "found": "Save", "row": "Item 6", "order": null})", "in the row \"Item 6\""},
           {R"({"verdict": "changed", "found": "Save", "row": ""})", "in a row that reads nothing"}}) {
    on_check({std::string(answer)});
    EXPECT_EQ(failure(actions::Click{.target = target}), perceived + std::string(stands));
  }
  target.selector = "#twice";
  EXPECT_EQ(failure(actions::Click{.target = target}),
            "Execution error: could not confirm the target \"Save\": it was perceived both as the 1st of the alike "
            "controls of its list and as the 4th");
  EXPECT_EQ(sdk.count("move") + sdk.count("click"), 0u);
}

// With a perception, a target that no record was perceived of is still checked: it must read like no other element.
// A container is held to its place alone, and a check that finds another element there fails the scroll.
TEST_F(ExecutorTest, AnUnperceivedTargetIsCheckedAndAContainerIsHeldToItsPlace) {
  const PerceivedPlaces places = places_from(kSaveInItem5);
  context.places = &places;
  target.selector = "#unperceived";
  on_check({R"({"verdict": "changed", "found": "Save", "row": "Item 6"})"});
  EXPECT_EQ(failure(actions::Click{.target = target}),
            "Execution error: could not confirm the target \"Save\": nothing was perceived at its selector, and what "
            "it finds reads like other elements of the page");
  EXPECT_EQ(sdk.count("move") + sdk.count("click"), 0u);
  EXPECT_EQ(checks().back().arg(1)["perceived"].boolean(), false);

  const std::size_t scrolls = runs_of(js::kScrollContainer).size();
  const std::string check = browser_assets::with_container_symbol(js::kConfirmTarget);
  on_script(check, {R"({"verdict": "changed", "found": "ul", "row": ""})"});
  EXPECT_EQ(failure(actions::ScrollViewport{.container = target}),
            "Execution error: target changed: where the container \"Save\" was perceived stands a <ul>");
  EXPECT_EQ(runs_of(js::kScrollContainer).size(), scrolls);
  const auto checked = runs_of(check);
  ASSERT_FALSE(checked.empty());
  EXPECT_EQ(checked.back().arg(1)["byPlace"].boolean(), true);
}

// A list may give the located element's place to another row between the check and the action, so the action is made
// on the element that the check hands back, the located one or the one that stands in for it, and nothing is looked up
// or checked again.
TEST_F(ExecutorTest, AnActionIsMadeOnTheElementThatItsCheckHandsBack) {
  const PerceivedPlaces places = places_from(kSaveInItem5);
  context.places = &places;
  on_check({std::string(kStands)});

  for (const auto& [action, method] : std::vector<std::pair<actions::ExecutionAction, std::string_view>>{
           {actions::Click{.target = target}, "boundingBox"},
           {actions::TypeText{.target = target, .text = "a", .clear_first = true}, "boundingBox"},
           {actions::SelectOption{.target = target, .value = "L"}, "evaluate"},
           {actions::Drag{.target = target, .delta_x = 40}, "boundingBox"},
           {actions::Scroll{.target = target}, "evaluate"},
       }) {
    execute(action);
    ASSERT_EQ(checks().size(), 1u);
    EXPECT_EQ(sdk.last("elementHandle").target, "locator0");
    EXPECT_EQ(checks()[0].target, "ElementHandle1");
    EXPECT_EQ(sdk.last(method).target, "ElementHandle2") << method;
    EXPECT_EQ(sdk.count("elementHandle") + sdk.count("jsonValue"), 1u);
    EXPECT_EQ(arguments_of("locator"), std::vector<std::string>{R"(["#save"])"});
    bool after_check = false;
    for (const SdkRequest& request : sdk.requests()) {
      if (after_check && request.method != "bridge/release") {
        EXPECT_NE(request.target, "locator0") << request.name;
        EXPECT_NE(request.target, "ElementHandle1") << request.name;
      }
      after_check = after_check || request.id == checks()[0].id;
    }
  }
}

// A snippet's target is a locator that finds the element that stands for the target: its own, or one that leads from
// the document, within the frames that the target is in, to the element that stands in for it. With it goes the element
// that the check found, or what that locator finds, held to the target once more, and what it was held to.
TEST_F(ExecutorTest, AnActionMadeThroughALocatorGetsOneThatFindsWhatStandsForTheTarget) {
  const PerceivedPlaces places = places_from(kSaveInItem5);
  context.places = &places;
  const std::string check = browser_assets::with_container_symbol(js::kConfirmTarget);
  const std::string identity = R"({"container":null,"isAlike":true,"label":"Save","rowText":"Item 5","tag":"button"})";
  const auto handed = [&](std::string_view locator, std::string_view element) {
    const SdkRequest invoke = sdk.last("bridge/invoke");
    EXPECT_EQ(invoke.arg(1)[0]["id"].string(), locator);
    EXPECT_EQ(invoke.arg(2)[0]["element"]["id"].string(), element);
    EXPECT_EQ(json::to_string(*invoke.arg(2)[0]["identity"].get()), identity);
  };
  sdk.on("bridge/invoke", json::Object{{"kind", "undefined"}});

  on_script(check, {R"({"verdict": "same", "found": "Save", "row": "Item 5"})"});
  EXPECT_EQ(success(actions::ExecuteCode{.code = "return 1", .targets = {target}}), "OK (no return value)");
  handed("locator0", "ElementHandle1");
  ASSERT_EQ(runs_of(check).size(), 1u);
  EXPECT_EQ(runs_of(check)[0].target, "ElementHandle1");
  EXPECT_EQ(sdk.count("elementHandle"), 1u);
  EXPECT_THAT(checks(), ElementsAre());

  target.locator_steps = {actions::FrameLocator{"iframe"}, actions::Locator{"#save"}, actions::First{}};
  on_script(check, {R"js({"verdict": "moved", "path": "html:nth-of-type(1) > li:nth-of-type(4) > button",
                        "found": "Save", "row": "Item 6"})js"});
  EXPECT_EQ(success(actions::ExecuteCode{.code = "return 1", .targets = {target}}), "OK (no return value)");
  EXPECT_EQ(arguments_of("locator", 0),
            (std::vector<std::string>{R"(["#save"])", R"(["html:nth-of-type(1) > li:nth-of-type(4) > button"])"}));
  EXPECT_EQ(sdk.last("locator").target, "frameLocator4");
  // The check is made once on the element that the target's own locator finds; what the new locator finds is held to
  // the target as a retry's element is, before the snippet runs.
  ASSERT_EQ(runs_of(check).size(), 1u);
  EXPECT_EQ(runs_of(check)[0].target, "ElementHandle3");
  ASSERT_EQ(sdk.count("elementHandle"), 2u);
  EXPECT_EQ(sdk.last("elementHandle").target, "first6");
  ASSERT_EQ(checks().size(), 1u);
  EXPECT_EQ(checks()[0].target, "ElementHandle7");
  EXPECT_LT(checks()[0].id, sdk.last("bridge/invoke").id);
  handed("first6", "ElementHandle8");
  // Where that element stands for the target no more, the snippet is not run.
  on_check({R"({"verdict": "changed", "found": "Save", "row": "Item 7"})"});
  EXPECT_THAT(failure(actions::ExecuteCode{.code = "return 1", .targets = {target}}),
              StartsWith("Execution error: target changed: "));
  EXPECT_EQ(sdk.count("bridge/invoke"), 0u);

  // A path from the document does not pass into a shadow host, nor is a target that changed reached at all.
  target.locator_steps = {actions::Locator{"app-root"}, actions::Locator{"#save"}, actions::First{}};
  on_script(check, {R"({"verdict": "moved", "path": "html > button", "found": "Save", "row": "Item 6"})"});
  EXPECT_THAT(failure(actions::ExecuteCode{.code = "return 1", .targets = {target}}),
              StartsWith("Execution error: target changed: "));
  EXPECT_EQ(sdk.count("bridge/invoke"), 0u);
  on_script(check, {R"({"verdict": "changed", "found": "Save", "row": "Item 6"})"});
  EXPECT_THAT(failure(actions::ExecuteCode{.code = "return 1", .targets = {target}}),
              StartsWith("Execution error: target changed: "));
  EXPECT_EQ(sdk.count("bridge/invoke"), 0u);
}

// A locator that finds nothing fails the action as its own lookup does, and an element found whose check cannot be made
// is not acted on, whatever it reads like. A control held to its row is looked for in the page then, and where the page
// shows nothing that answers to it, its row could not be checked in time.
TEST_F(ExecutorTest, ALocatorThatFindsNothingFailsAsTheActionsLookupAndACheckNotMadeFailsTheAction) {
  on_search({R"({"verdict": "unseen"})"});
  for (const std::string_view elements :
       {kSaveInItem5, std::string_view(R"([{"tag": "button", "text": "Save", "selector": "#save"}])")}) {
    const PerceivedPlaces places = places_from(elements);
    context.places = &places;
    const bool held_to_row = elements == kSaveInItem5;
    const auto not_found = [&](std::string_view verb, std::string_view cause) {
      return held_to_row ? fmt::format("Execution error: could not confirm the target \"Save\": {}", cause)
                         : fmt::format("{} failed for \"Save\": {}", verb, cause);
    };

    on_check({"null"});
    EXPECT_THAT(failure(actions::Click{.target = target}),
                StartsWith("Execution error: could not confirm the target \"Save\": "));
    EXPECT_THAT(failure(actions::TypeText{.target = target, .text = "a"}),
                StartsWith("Execution error: could not confirm the target \"Save\": "));
    EXPECT_EQ(sdk.count("move") + sdk.count("click") + sdk.count("press"), 0u);

    sdk.once("elementHandle", SdkAnswer::error("X", "Timeout 2000ms exceeded."));
    EXPECT_EQ(failure(actions::Click{.target = target}),
              not_found("Click", "remote RPC error X: Timeout 2000ms exceeded."));
    EXPECT_EQ(searches().size(), held_to_row ? 1u : 0u);
    sdk.once("elementHandle", SdkAnswer());
    EXPECT_EQ(failure(actions::TypeText{.target = target, .text = "a"}), not_found("Type", "Element not found"));
    EXPECT_THAT(checks(), ElementsAre());
    EXPECT_EQ(searches().size(), held_to_row ? 1u : 0u);
  }
}

// A control held to its row whose locator finds nothing, as in a list that shows other rows once the window or its
// container is back where the target was found, is looked for in its document, from the root that the frames of its
// plan lead to, by what was perceived of it: the one element that stands for it is acted on; where elements that
// answer to it are shown and none stands alone in its row, the action fails as changed, in time; where none answer, or
// the page does not answer, the row could not be checked in time.
TEST_F(ExecutorTest, AControlHeldToItsRowThatItsLocatorFindsNothingForIsLookedForInItsDocument) {
  const PerceivedPlaces places = places_from(kSaveInItem5);
  context.places = &places;
  target.locator_steps = {actions::FrameLocator{"#frame"}, actions::Locator{"#save"}, actions::First{}};
  sdk.on("elementHandle", SdkAnswer::error("X", "Timeout 2000ms exceeded."));

  on_search({std::string(kStands)});
  EXPECT_THAT(success(actions::Click{.target = target}), StartsWith("Clicked \"Save\""));
  ASSERT_EQ(searches().size(), 1u);
  EXPECT_EQ(json::to_string(json::View(searches()[0].params)["args"].elements().subspan(1)),
            R"([{"container":null,"isAlike":true,"label":"Save","rowText":"Item 5","tag":"button"},{"timeout":2000}])");
  EXPECT_EQ(arguments_of("locator"), (std::vector<std::string>{R"(["#save"])", R"([":root"])"}));
  // The root of the frame's document: a locator made in the frame anew.
  EXPECT_EQ(sdk.last("locator").target, "frameLocator3");
  EXPECT_EQ(searches()[0].target, "locator4");
  EXPECT_EQ(sdk.last("boundingBox").target, "ElementHandle5");
  EXPECT_THAT(checks(), ElementsAre());
  EXPECT_EQ(success(actions::Scroll{.target = target}), "Scrolled \"Save\" into view");
  EXPECT_EQ(sdk.last("evaluate").target, "ElementHandle5");

  const std::string unconfirmed =
      "Execution error: could not confirm the target \"Save\": remote RPC error X: Timeout 2000ms exceeded.";
  const std::string in_item5 = "Execution error: target changed: \"Save\" was perceived in the row \"Item 5\", and ";
  for (const auto& [answer, message] : std::vector<std::pair<std::string, std::string>>{
           {R"({"verdict": "changed", "standing": 0})", in_item5 + "nothing stands there now"},
           {R"({"verdict": "changed", "standing": 2})", in_item5 + "2 elements stand there now"},
           {R"({"verdict": "unseen"})", unconfirmed}}) {
    on_search({answer});
    EXPECT_EQ(failure(actions::Click{.target = target}), message);
    EXPECT_EQ(failure(actions::TypeText{.target = target, .text = "a"}), message);
    EXPECT_EQ(sdk.count("move") + sdk.count("press"), 0u);
    EXPECT_EQ(failure(actions::Scroll{.target = target}), message);
    EXPECT_THAT(runs_of(js::kScrollIntoView), ElementsAre());
  }
  sdk.on("evaluateHandle", [](const SdkRequest& request) -> std::optional<SdkAnswer> {
    if (request.script() != browser_assets::with_container_symbol(js::kStandingUnlocated)) return std::nullopt;
    return SdkAnswer::error("X", "Timeout 2000ms exceeded.");
  });
  EXPECT_EQ(failure(actions::Click{.target = target}), unconfirmed);

  // In a restored container, and for a snippet, through a locator made by the path that leads to the element from
  // there, whose element is held for it.
  target.locator_steps = {actions::Locator{"#save"}};
  target.discovery_container_scroll = {.selector = "#grid", .top = 240};
  on_search({R"({"verdict": "changed", "standing": 0})"});
  EXPECT_EQ(failure(actions::Click{.target = target}),
            "Execution error: target changed: with its scrolled container back where \"Save\" was found, nothing "
            "stands there for it");
  const std::string path = browser_assets::with_container_symbol(js::kUnlocatedPath);
  on_script(path, {R"js({"verdict": "moved", "path": ":scope > div:nth-of-type(3) > button"})js"});
  // The path's locator finds the element that the target's own does not.
  sdk.on("elementHandle", [this](const SdkRequest& request) {
    return request.target == "locator0" ? SdkAnswer::error("X", "Timeout 2000ms exceeded.")
                                        : SdkAnswer(new_object("ElementHandle"));
  });
  sdk.on("bridge/invoke", json::Object{{"kind", "undefined"}});
  const actions::ExecuteCode snippet = {.code = "return 1", .targets = {target}};
  EXPECT_EQ(success(snippet), "OK (no return value)");
  EXPECT_EQ(arguments_of("locator"), (std::vector<std::string>{R"(["#save"])", R"([":root"])", R"(["#grid"])",
                                                               R"js([":scope > div:nth-of-type(3) > button"])js"}));
  EXPECT_EQ(sdk.last("elementHandle").target, "locator4");
  ASSERT_EQ(checks().size(), 1u);
  EXPECT_EQ(checks()[0].target, "ElementHandle5");
  EXPECT_THAT(searches(), ElementsAre());
  EXPECT_EQ(sdk.last("bridge/invoke").arg(1)[0]["id"].string(), "locator4");
  EXPECT_EQ(sdk.last("bridge/invoke").arg(2)[0]["element"]["id"].string(), "ElementHandle6");
  on_script(path, {R"({"verdict": "unseen"})"});
  EXPECT_EQ(failure(snippet), unconfirmed);
  EXPECT_EQ(sdk.count("bridge/invoke"), 0u);
}

TEST_F(ExecutorTest, ATargetWhoseSelectorWasPerceivedInTwoRowsIsNotActedOn) {
  json::Value elements = *json::parse(R"([{"tag": "button", "text": "Save", "selector": "#save", "rowText": "Item 5"},
                                           {"tag": "button", "text": "Save", "selector": "#save", "rowText": "Item 50"}])");
  const PerceivedPlaces places = PerceivedPlaces::take_from(elements.get_array());
  context.places = &places;

  for (const actions::ExecutionAction& action : std::vector<actions::ExecutionAction>{
           actions::Click{.target = target}, actions::TypeText{.target = target},
           actions::SelectOption{.target = target, .value = "L"}, actions::Drag{.target = target, .delta_x = 40}}) {
    EXPECT_EQ(failure(action),
              "Execution error: could not confirm the target \"Save\": it was perceived both in the row \"Item 5\" and "
              "in the row \"Item 50\"");
  }
  EXPECT_EQ(sdk.count("move") + sdk.count("click") + sdk.count("press") + choices().size(), 0u);
}

TEST_F(ExecutorTest, AControlWhoseRowWasReadIsHeldToItThoughItsRecordHasNoText) {
  // An icon button named by its label alone: its record has no text, but the capture read its row.
  json::Value elements = *json::parse(R"([{"tag": "button", "text": "", "selector": "#save", "rowText": "Item 5"}])");
  const PerceivedPlaces places = PerceivedPlaces::take_from(elements.get_array());
  context.places = &places;
  on_check({"null"});

  EXPECT_THAT(failure(actions::Click{.target = target}),
              StartsWith("Execution error: could not confirm the target \"Save\": "));
  EXPECT_EQ(sdk.count("move") + sdk.count("click"), 0u);
  ASSERT_EQ(checks().size(), 1u);
  EXPECT_EQ(json::to_string(json::View(checks()[0].params)["args"].elements().subspan(1)),
            R"([{"container":null,"isAlike":true,"label":"Save","rowText":"Item 5","tag":"button"},{"timeout":2000}])");
}

TEST_F(ExecutorTest, AControlThatReadsLikeOthersIsNotFoundAgainThroughItsShadowHosts) {
  // The walk under the hosts finds an element by its place alone, which among alike controls may be the neighbour's.
  sdk.on("elementHandle", SdkAnswer::error("X", "Timeout 2000ms exceeded."));
  on_search({R"({"verdict": "unseen"})"});
  target.in_shadow_root = true;
  target.fallback_dom_path = "html>body>x-list>>S>>button";
  json::Value alike = *json::parse(R"([{"tag": "button", "text": "Save", "selector": "#save"},
                                        {"tag": "button", "text": "Save", "selector": "#other"}])");
  json::Value in_row = *json::parse(R"([{"tag": "button", "text": "", "selector": "#save", "rowText": "Item 5"}])");
  json::Value single = *json::parse(R"([{"tag": "button", "text": "Save", "selector": "#save"}])");

  for (json::Value* elements : {&alike, &in_row}) {
    const PerceivedPlaces places = PerceivedPlaces::take_from(elements->get_array());
    context.places = &places;
    for (const actions::ExecutionAction& action :
         std::vector<actions::ExecutionAction>{actions::Click{.target = target}, actions::TypeText{.target = target}}) {
      EXPECT_EQ(failure(action),
                "Execution error: could not confirm the target \"Save\": remote RPC error X: Timeout 2000ms exceeded.");
      EXPECT_EQ(runs_of(js::kFindThroughShadowHosts).size() + sdk.count("click") + sdk.count("press"), 0u);
    }
  }
  // A control unlike any other is still reached through its hosts.
  const PerceivedPlaces places = PerceivedPlaces::take_from(single.get_array());
  context.places = &places;
  EXPECT_THAT(success(actions::Click{.target = target}), EndsWith(" [closed-shadow path]"));
}

TEST_F(ExecutorTest, TheOneElementOfARestoredContainerThatAnswersToTheTargetIsActedOnInItsPlace) {
  target.discovery_container_scroll = {.selector = "#grid", .top = 240};
  on_check({std::string(kStands)});
  EXPECT_THAT(success(actions::Click{.target = target}), StartsWith("Clicked \"Save\""));
  EXPECT_EQ(sdk.last("boundingBox").target, "ElementHandle2");
  EXPECT_EQ(arguments_of("locator", 0), std::vector<std::string>{R"(["#save"])"});

  EXPECT_EQ(success(actions::Scroll{.target = target}), "Scrolled \"Save\" into view");
  EXPECT_EQ(sdk.last("evaluate").target, "ElementHandle2");
  EXPECT_EQ(arguments_of("locator", 0), std::vector<std::string>{R"(["#save"])"});

  // For a snippet, through a locator, by the path from the container to it; what that finds is held for the snippet.
  const std::string check = browser_assets::with_container_symbol(js::kConfirmTarget);
  on_script(check, {R"js({"verdict": "moved", "path": ":scope > div:nth-of-type(3)", "found": "Row 15",
                          "row": ""})js"});
  sdk.on("bridge/invoke", json::Object{{"kind", "undefined"}});
  EXPECT_EQ(success(actions::ExecuteCode{.code = "return 1", .targets = {target}}), "OK (no return value)");
  EXPECT_EQ(arguments_of("locator", 0),
            (std::vector<std::string>{R"(["#save"])", R"(["#grid"])", R"js([":scope > div:nth-of-type(3)"])js"}));
  EXPECT_EQ(sdk.last("first").target, "locator2");
  EXPECT_EQ(sdk.last("locator").target, "first3");
  ASSERT_EQ(sdk.count("elementHandle"), 2u);
  EXPECT_EQ(sdk.last("elementHandle").target, "locator4");
  ASSERT_EQ(checks().size(), 1u);
  EXPECT_EQ(checks()[0].target, "ElementHandle5");
  const SdkRequest invoke = sdk.last("bridge/invoke");
  EXPECT_EQ(invoke.arg(1)[0]["id"].string(), "locator4");
  EXPECT_EQ(invoke.arg(2)[0]["element"]["id"].string(), "ElementHandle6");
  EXPECT_EQ(invoke.arg(2)[0]["identity"]["container"].string(), "#grid");
}

// A verified offset that the element no longer holds is given up for the centre of the element found anew, which must
// stand for the target as the first one did.
TEST_F(ExecutorTest, TheElementThatAClickFindsAnewAtItsCentreIsCheckedAsTheFirstWas) {
  const PerceivedPlaces places = places_from(kSaveInItem5);
  context.places = &places;
  target.verified_hit_offset = {120, 5};
  const std::string stands(kStands);

  // The target's own locator finds it again, and the element that its check hands back is clicked.
  on_check({stands});
  EXPECT_THAT(success(actions::Click{.target = target}), EndsWith("[v2-offset out of bounds — fell back to center]"));
  ASSERT_EQ(checks().size(), 2u);
  EXPECT_EQ(sdk.requests("elementHandle").at(1).target, "locator0");
  EXPECT_EQ(checks()[1].target, "ElementHandle3");
  EXPECT_EQ(sdk.last("boundingBox").target, "ElementHandle4");
  EXPECT_EQ(sdk.count("elementHandle"), 2u);

  on_check({stands, R"({"verdict": "changed", "found": "Save", "row": "Item 6"})"});
  EXPECT_EQ(failure(actions::Click{.target = target}),
            "Click failed for \"Save\": target changed: \"Save\" was perceived in the row \"Item 5\", and what its "
            "locator finds now stands in the row \"Item 6\"");
  EXPECT_EQ(sdk.count("click"), 0u);

  // Found anew, a control that reads like no other is not clicked unchecked either.
  json::Value lone = *json::parse(R"([{"tag": "button", "text": "Save", "selector": "#save"}])");
  const PerceivedPlaces lone_places = PerceivedPlaces::take_from(lone.get_array());
  context.places = &lone_places;
  on_check({stands, "null"});
  EXPECT_THAT(failure(actions::Click{.target = target}),
              StartsWith("Click failed for \"Save\": could not confirm the target \"Save\": "));
  EXPECT_EQ(sdk.count("click"), 0u);
}

TEST_F(ExecutorTest, ATargetThatCannotBeResolvedIsAnExecutionError) {
  target.locator_steps.push_back(actions::First{});
  sdk.once("first", true);
  EXPECT_EQ(failure(actions::Click{.target = target}),
            "Execution error: unexpected bridge result: bridge method did not return a reference");
  sdk.once("first", SdkAnswer::error("X", std::string(400, 'x')));
  EXPECT_EQ(failure(actions::TypeText{.target = target}).size(), 167u);
  EXPECT_EQ(failure(actions::Scroll{}), "Execution error: unexpected bridge result: empty locator plan");
}

TEST_F(ExecutorTest, AnObjectThatArrivesAfterCancellationIsReleased) {
  for (const std::string name : {"mouse", "elementHandle", "locator"}) {
    sdk.once(name, SdkAnswer::hold());
    const actions::ExecutionAction click = actions::Click{.target = target};
    auto action = start(execute_action(context, click, tasks));
    advance(1s);
    action.abort();
    sdk.answer(sdk.last(name), new_object(name));
    expect_everything_released();
  }
  EXPECT_EQ(sdk.count("move") + sdk.count("click"), 0u);
}

TEST_F(ExecutorTest, NavigationReportsTheRequestedUrlOrTheDriversError) {
  EXPECT_EQ(success(actions::Navigate{.url = "https://a.test"}), "Navigated to https://a.test");
  EXPECT_THAT(arguments_of("goto"),
              ElementsAre(R"(["https://a.test",{"timeout":15000,"waitUntil":"domcontentloaded"}])"));
  sdk.once("goto", SdkAnswer::error("X", "bad URL"));
  EXPECT_EQ(failure(actions::Navigate{}), "Execution error: remote RPC error X: bad URL");
}

TEST_F(ExecutorTest, GoingBackIsJudgedByTheUrlAlone) {
  sdk.on("url", "https://a.test/");
  sdk.once("url", "https://b.test/");
  sdk.once("goBack", SdkAnswer::error("TIMEOUT"));
  EXPECT_EQ(success(actions::GoBack{}), "Went back to the previous page (https://a.test/).");
  sdk.on("goBack", [this](const SdkRequest&) { return new_object("Response"); });
  EXPECT_THAT(failure(actions::GoBack{}), HasSubstr("no previous page in the history (still on https://a.test/)"));
}

TEST_F(ExecutorTest, ARefusedSnippetReachesNothing) {
  for (const auto& [code, message] : std::vector<std::pair<std::string, std::string>>{
           {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11 // too", "Code too long: 11 lines (max 10)"},
           {"1\n \r\n2\n3\n4\n5\n6\n7\n8\n9\n'http://a'\n", "Comments are not allowed in code snippets"},
           {"setTimeout(() => fetch('a'))", "Forbidden pattern: \"fetch(\""},
           {"return offs.x", "Forbidden pattern: \"fs.\""}}) {
    EXPECT_EQ(failure(actions::ExecuteCode{.code = code, .targets = {target}}), message);
    EXPECT_THAT(sdk.names(), ElementsAre());
  }
}

TEST_F(ExecutorTest, ASnippetGetsThePageAndItsTargetsAndItsAnswerBecomesTheMessage) {
  const actions::ExecuteCode snippet = {.code = "return \"a\"\n", .targets = {target, target}};
  sdk.once("bridge/invoke", json::Object{{"kind", "string"}, {"value", std::string(2001, 'x')}});
  EXPECT_EQ(success(snippet), std::string(2000, 'x'));
  const SdkRequest invoke = sdk.last("bridge/invoke");
  EXPECT_THAT(std::string(invoke.script()), EndsWith(R"x((rawPage, targets, "return \"a\"\n", holds, scripts))x"));
  EXPECT_EQ(invoke.arg(0)["id"].string(), "page");
  EXPECT_EQ(invoke.arg(1)[1]["id"].string(), "locator1");
  // Targets that nothing checked hold no element; the scripts that hold a checked one's presses and keys to it come
  // with the container symbol.
  EXPECT_EQ(json::to_string(*invoke.arg(2).get()), "[null,null]");
  EXPECT_EQ(invoke.arg(3)["containerSymbol"].string(), "symbol");
  EXPECT_EQ(invoke.arg(3)["arm"]["source"].string(), browser_assets::with_container_symbol(js::kArmClickArrival));
  EXPECT_EQ(invoke.arg(3)["arrival"]["source"].string(), js::kClickArrival.text());
  EXPECT_EQ(invoke.arg(3)["change"]["source"].string(), browser_assets::with_container_symbol(js::kChangeAsActedOn));
  // A press is confirmed as a click's is: by the same scripts, and by the same words of a record gone with its
  // document.
  EXPECT_EQ(invoke.arg(3)["armedHere"]["source"].string(), js::kClickArmedHere.text());
  EXPECT_EQ(json::to_string(*invoke.arg(3)["goneDocument"].get()),
            R"(["execution context was destroyed","most likely because of a navigation",)"
            R"("cannot find context with specified id","frame was detached"])");

  sdk.once("bridge/invoke", json::Object{{"kind", "undefined"}});
  EXPECT_EQ(success(snippet), "OK (no return value)");
  sdk.once("bridge/invoke", SdkAnswer::error("X", "boom"));
  EXPECT_EQ(failure(snippet), "Code execution error: remote RPC error X: boom");
  EXPECT_THAT(failure(snippet), EndsWith("bridge value did not match the expected action result"));
  EXPECT_THAT(failure(actions::ExecuteCode{.targets = {target, {}}}), EndsWith("empty locator plan"));
}

// A snippet that pressed, or sent keys to, its target's element as it stood for another row fails the action in the
// words of a press or of keys, whatever the snippet made of the error it was thrown. A change told of a target that
// holds no element is no answer.
TEST_F(ExecutorTest, ASnippetWhoseTargetChangedAtItsPressOrKeysFailsTheAction) {
  const PerceivedPlaces places = places_from(kSaveInItem5);
  context.places = &places;
  const std::string check = browser_assets::with_container_symbol(js::kConfirmTarget);
  on_script(check, {R"({"verdict": "same", "found": "Save", "row": "Item 5"})"});
  const std::string in_item5 = "\"Save\" was perceived in the row \"Item 5\", and ";
  for (const auto& [change, message] : std::vector<std::pair<std::string, std::string>>{
           {R"({"target": 0, "when": "press", "seen": {"found": "Save", "row": "Item 6"}})",
            "target changed at the press: " + in_item5 +
                "the element about to be pressed stands in the row \"Item 6\""},
           {R"({"target": 0, "when": "keys", "seen": {"found": "Save", "row": "Item 6"}})",
            "target changed at the keys: " + in_item5 +
                "the element that the keys were for stands in the row \"Item 6\""},
           {R"({"target": 0, "when": "press", "seen": {"found": "Save", "row": "Item 6", "destination": true}})",
            "drop target changed at the press: " + in_item5 +
                "the element about to be dropped onto stands in the row \"Item 6\""},
           {R"({"target": 0, "when": "press", "seen": {"found": "", "row": "", "unreadable": "it was detached"}})",
            "could not confirm the target \"Save\" at the press: it was detached"},
           {R"({"target": 1, "when": "press", "seen": {"found": "Save", "row": "Item 6"}})",
            "unexpected bridge result: the snippet told of a change in a target that was not held"}}) {
    sdk.once("bridge/invoke", SdkAnswer::parsed(R"({"kind": "changed", "change": )" + change + "}"));
    EXPECT_EQ(failure(actions::ExecuteCode{.code = "return \"done\"", .targets = {target}}),
              "Execution error: " + message);
    EXPECT_EQ(sdk.count("bridge/invoke"), 1u);
  }
}

// A snippet's press whose record could not be read while its document stood fails the action in the click's words,
// whatever the snippet answered.
TEST_F(ExecutorTest, ASnippetWhosePressCouldNotBeConfirmedFailsTheAction) {
  sdk.once("bridge/invoke",
           SdkAnswer::parsed(R"({"kind": "unconfirmed", "unconfirmed": {"target": 0, "failure": )"
                             R"("elementHandle.evaluate: Target page, context or browser has been closed"}})"));
  EXPECT_EQ(failure(actions::ExecuteCode{.code = "await target(0).click()", .targets = {target}}),
            "Execution error: could not confirm that the click reached the target: elementHandle.evaluate: Target "
            "page, context or browser has been closed");
}

}  // namespace
}  // namespace galvertine::executor
