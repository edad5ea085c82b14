#include <sys/stat.h>

#include <gmock/gmock.h>

#include "agent/action_description.h"
#include "agent/options.h"
#include "agent/steps/model_screenshots.h"
#include "agent/steps/observe.h"
#include "agent/steps/url_fingerprint.h"
#include "agent/target_probe.h"
#include "json/view.h"
#include "support/files.h"

namespace galvertine::agent {
namespace {

using namespace actions;
namespace fs = std::filesystem;

TEST(Options, TheRequestOverridesTheSessionAndOnlyItAsksForRetrieval) {
  const protocol::AgentOptionsPatch session{
      {.model = "session", .timeout_ms = 7, .result_schema = json::Object()}, 50, {}};
  const auto plain = resolve_run_options(session, protocol::AgentOptionsPatch{{.timeout_ms = 9}, {}, {}});
  EXPECT_EQ(plain.timeout, 9ms);
  EXPECT_EQ(plain.max_iterations, 50);
  EXPECT_TRUE(plain.result_schema && plain.allow_navigation && !plain.retrieval && !plain.step_mode);
  EXPECT_EQ(resolve_run_options(session, protocol::AgentOptionsPatch{{.enable_retrieval = true}, {}, {}}).model,
            "session");

  const auto step = resolve_step_options(session, std::nullopt, std::nullopt);
  EXPECT_EQ(step.max_iterations, 15);
  EXPECT_TRUE(step.step_mode && !step.allow_navigation && step.model == "session");

  const protocol::DefaultStepOptions four{.max_actions = 4};
  EXPECT_EQ(resolve_step_options(session, four, protocol::StepOptionsPatch{{}, 9, {}}).max_iterations, 9);
  const auto retrieving =
      resolve_step_options(session, four, protocol::StepOptionsPatch{{.enable_retrieval = true}, {}, {}});
  EXPECT_EQ(retrieving.max_iterations, 4);
  EXPECT_EQ(retrieving.model, "standard");
  EXPECT_EQ(retrieving.requested_model, "session");
}

TEST(ActionDescription, QuotesCutsAndEscapesLabels) {
  const ExecutionTarget field{.label = R"( a"b\c )", .input_label = "Name"};
  const ExecutionTarget blank{.label = " ", .tag = "div"};
  const std::pair<ExecutionAction, std::string> cases[] = {
      {Click{.target = field}, R"(click("a\"b\\c"))"},
      {Scroll{.target = {.label = std::string(70, 'x')}}, "scroll(\"" + std::string(60, 'x') + "\")"},
      {TypeText{.target = field, .text = R"(say "é")"}, R"(type("Name", "say "é""))"},
      {ScrollViewport{.direction = ScrollDirection::Left, .amount = ScrollAmount::End, .container = blank},
       R"(scroll_viewport(left, end, "div"))"},
      {Drag{.target = blank, .target_element = blank, .delta_x = -40, .delta_y = 2.5},
       R"(drag("div", target="div", -40, 2.5))"},
      {SelectOption{.target = blank, .values = {{"a", "b"}}}, R"(select("div", "a,b"))"},
      {ReadPage{}, "read_page"},
  };
  for (const auto& [action, description] : cases) EXPECT_EQ(describe_action(action), description);
  EXPECT_EQ(describe_action_for_log(cases[2].first), R"(type("Name", 7 characters))");
}

TEST(TargetProbe, ExplainsTheFirstDifferenceThatMatters) {
  const BrowserTargetProbe before{"u", true, "button", "Save", true, true, "", false, {}, {}, "n:1", {}};
  const std::pair<BrowserTargetProbe, std::optional<std::string>> cases[] = {
      {{"v", false, "", "", false, {}, "", false, {}, {}, "", {}}, "the page navigated"},
      {{"u", false, "", "", false, {}, "", false, {}, {}, "", {}}, "its target was removed from the page"},
      {{"u", true, "a", "Save", true, true, "", false, false, {}, "", {}},
       "its target selector now resolves to a different element"},
      {{"u", true, "a", "Open", true, true, "", false, false, {}, "", {}},
       "its target was removed from the page (or replaced by a different element)"},
      // A control that reads like no other is the same where it reads as it did, or is the same node.
      {{"u", true, "button", "Send", true, true, "", false, {}, {}, "", {}},
       "its target was removed from the page (or replaced by a different element)"},
      {{"u", true, "button", "Saved", true, true, "", false, {}, {}, "n:1", {}},
       R"(its target content changed ("Save" → "Saved"))"},
      {{"u", true, "button", "Save", false, {}, "", false, true, {}, "", {}}, "its target is no longer rendered"},
      {{"u", true, "button", "Save", true, false, "", false, true, {}, "", {}},
       "its target is now covered by another element"},
      {{"u", true, "button", "Save draft", true, true, "", false, true, {}, "n:1", {}},
       R"(its target content changed ("Save" → "Save draft"))"},
      {{"u", true, "button", "Save", true, {}, "", false, true, {}, "", {}}, std::nullopt},
  };
  for (const auto& [after, explanation] : cases) EXPECT_EQ(explain_target_change(before, after, Click{}), explanation);
  EXPECT_EQ(explain_target_change(before, cases[8].first, Scroll{}), std::nullopt);
  EXPECT_EQ(explain_target_change(before, std::nullopt, Scroll{}), "the page navigated or was rebuilt");

  // A container scrolled is held to its place: what it shows, and so its row, changes as it scrolls.
  const BrowserTargetProbe list{"u",   true,  "div", "Row 0 Row 1", true, {}, "Places Row 0 Row 1",
                                false, false, {},    "n:7",         {}};
  BrowserTargetProbe scrolled = list;
  scrolled.text = "Row 9 Row 10";
  scrolled.row_text = "Places Row 9 Row 10";
  scrolled.node_identity = "n:8";
  EXPECT_EQ(explain_target_change(list, scrolled, Click{}),
            "its target was removed from the page (or replaced by a different element)");
  EXPECT_EQ(explain_target_change(list, scrolled, ScrollViewport{}), std::nullopt);
  BrowserTargetProbe replaced = scrolled;
  replaced.tag = "ul";
  EXPECT_EQ(explain_target_change(list, replaced, ScrollViewport{}),
            "its target was removed from the page (or replaced by a different element)");
  BrowserTargetProbe hidden = scrolled;
  hidden.has_box = false;
  EXPECT_EQ(explain_target_change(list, hidden, ScrollViewport{}), "its target is no longer rendered");
  // Its place is where it was perceived: one of its tag that now stands elsewhere has been replaced there, unless it
  // stood elsewhere already before the batch, which the action's own check tells.
  BrowserTargetProbe in_place = list;
  in_place.in_place = true;
  BrowserTargetProbe moved = scrolled;
  moved.in_place = false;
  EXPECT_EQ(explain_target_change(in_place, moved, ScrollViewport{}),
            "its target was removed from the page (or replaced by a different element)");
  BrowserTargetProbe moved_before = list;
  moved_before.in_place = false;
  EXPECT_EQ(explain_target_change(moved_before, moved, ScrollViewport{}), std::nullopt);

  // Where controls read alike, the page says whether the element found now stands in the row read before; the same
  // node or the same row text is no proof of it, as a list reuses its nodes and two rows may read the same. A page
  // that did not say is no pass.
  const BrowserTargetProbe row_5{"u", true, "button", "Delete", true, true, "Item 5", true, {}, {}, "n:5", {}};
  for (const std::optional<bool> stands : {std::optional(false), std::optional<bool>()}) {
    BrowserTargetProbe other_row = row_5;
    other_row.stands = stands;
    EXPECT_EQ(explain_target_change(row_5, other_row, Click{}),
              "its target was removed from the page (or replaced by a different element)");
  }
  // Read with the window scrolled elsewhere, as an earlier action put it back where its own target was found, the
  // selector may find another row of a list that the window virtualises: reads of elements at different places of the
  // page tell nothing, and the action's own check decides. Within a couple of pixels the window shows the same.
  BrowserTargetProbe at_rest = row_5;
  at_rest.window_scroll = base::Point{0, 0};
  at_rest.page_origin = base::Point{40, 1650};
  BrowserTargetProbe far_down = row_5;
  far_down.stands = false;
  far_down.exists = false;
  for (const auto& [scroll, explanation] :
       {std::pair{base::Point{0, 2400}, std::optional<std::string>()},
        std::pair{base::Point{0, 1.5}, std::optional<std::string>("its target was removed from the page")}}) {
    far_down.window_scroll = scroll;
    EXPECT_EQ(explain_target_change(at_rest, far_down, Click{}), explanation);
  }
  BrowserTargetProbe other_place = row_5;
  other_place.stands = false;
  other_place.window_scroll = base::Point{0, 1400};
  other_place.page_origin = base::Point{40, 2950};
  EXPECT_EQ(explain_target_change(at_rest, other_place, Click{}), std::nullopt);
  // What stands at the place of the page read first is held to that read wherever the window stands, as a row of a
  // list that the window does not virtualise; only what covers it in the viewport is not compared.
  other_place.page_origin = base::Point{40, 1651.5};
  EXPECT_EQ(explain_target_change(at_rest, other_place, Click{}),
            "its target was removed from the page (or replaced by a different element)");
  BrowserTargetProbe covered_far_down = other_place;
  covered_far_down.stands = true;
  covered_far_down.center_hit = false;
  EXPECT_EQ(explain_target_change(at_rest, covered_far_down, Click{}), std::nullopt);
  covered_far_down.window_scroll = base::Point{0, 1};
  EXPECT_EQ(explain_target_change(at_rest, covered_far_down, Click{}), "its target is now covered by another element");
  // A control that was like no other and reads alike now is held to its row as well.
  BrowserTargetProbe now_alike = before;
  now_alike.is_alike = true;
  now_alike.stands = false;
  EXPECT_EQ(explain_target_change(before, now_alike, Click{}),
            "its target was removed from the page (or replaced by a different element)");
  // A row that could not be read, before the batch or now, tells nothing.
  BrowserTargetProbe unread = row_5;
  unread.row_error = "no row";
  BrowserTargetProbe standing = row_5;
  standing.stands = true;
  EXPECT_EQ(explain_target_change(row_5, standing, Click{}), std::nullopt);
  // Where only its order among rows that read alike told it apart, it stands there only as the same node: a list that
  // lost a row before it gives that order to the next row.
  BrowserTargetProbe second_unnamed{"u", true, "button", "Delete", true, true, "", true, {}, {}, "n:2", 1};
  BrowserTargetProbe next_in_place = second_unnamed;
  next_in_place.stands = true;
  EXPECT_EQ(explain_target_change(second_unnamed, next_in_place, Click{}), std::nullopt);
  next_in_place.node_identity = "n:3";
  EXPECT_EQ(explain_target_change(second_unnamed, next_in_place, Click{}),
            "its target was removed from the page (or replaced by a different element)");
  // With the window scrolled apart, rows above it may have unmounted and its order been counted over other rows: the
  // same node at the same place of the page is the target, and another node there is not.
  BrowserTargetProbe ordered_at_rest = second_unnamed;
  ordered_at_rest.window_scroll = base::Point{0, 0};
  ordered_at_rest.page_origin = base::Point{40, 1650};
  BrowserTargetProbe reordered_far_down = ordered_at_rest;
  reordered_far_down.window_scroll = base::Point{0, 1400};
  reordered_far_down.stands = false;
  reordered_far_down.row_order = 0;
  EXPECT_EQ(explain_target_change(ordered_at_rest, reordered_far_down, Click{}), std::nullopt);
  BrowserTargetProbe recycled_in_place = reordered_far_down;
  recycled_in_place.row_text = "Archived";
  EXPECT_EQ(explain_target_change(ordered_at_rest, recycled_in_place, Click{}),
            "its target was removed from the page (or replaced by a different element)");
  reordered_far_down.node_identity = "n:3";
  reordered_far_down.stands = true;
  EXPECT_EQ(explain_target_change(ordered_at_rest, reordered_far_down, Click{}),
            "its target was removed from the page (or replaced by a different element)");
  reordered_far_down.window_scroll = base::Point{0, 0};
  reordered_far_down.node_identity = "n:2";
  reordered_far_down.stands = false;
  EXPECT_EQ(explain_target_change(ordered_at_rest, reordered_far_down, Click{}),
            "its target was removed from the page (or replaced by a different element)");
  EXPECT_EQ(explain_target_change(unread, standing, Click{}), "could not read the row of its target: no row");
  EXPECT_EQ(explain_target_change(row_5, unread, Click{}), "could not read the row of its target: no row");

  // The node read first, given to another row while the row read first stands in one other element of its list, as
  // in a list keyed by index that lost a row before it: the action goes on, and finds that element. Another node, or
  // rows told apart by their order alone, do not make it so.
  BrowserTargetProbe reused = row_5;
  reused.stands = false;
  reused.stands_elsewhere = true;
  reused.center_hit = false;
  EXPECT_EQ(explain_target_change(row_5, reused, Click{}), std::nullopt);
  reused.node_identity = "n:6";
  EXPECT_EQ(explain_target_change(row_5, reused, Click{}),
            "its target was removed from the page (or replaced by a different element)");
  BrowserTargetProbe reused_in_order = second_unnamed;
  reused_in_order.stands = false;
  reused_in_order.stands_elsewhere = true;
  EXPECT_EQ(explain_target_change(second_unnamed, reused_in_order, Click{}),
            "its target was removed from the page (or replaced by a different element)");
}

// Where an earlier action of the decision acted in the target's row, the row is the one that still reads as it did
// outside the parts acted on; the action then holds its target to the row as read now. A row that reads otherwise
// there too, or was never read so, is another row.
TEST(TargetProbe, HoldsARowThatAnEarlierActionEditedToWhatItReadsOutsideTheEdit) {
  BrowserTargetProbe first{"u", true, "span", "1", true, true, "Task 3 Owner 0 Open", true, {}, {}, "n:3", {}};
  first.beside_edited = RowBesideEdits{"Task 3 Open"};
  const ProbedTarget target{.selector = "div:nth-of-type(4) > span.effort"};
  BrowserTargetProbe edited = first;
  edited.row_text = "Task 3 Aaron Open";
  edited.node_identity = "n:9";
  edited.stands = false;
  for (const auto& [stands_beside, explanation] :
       {std::pair{std::optional(true), std::optional<std::string>()},
        std::pair{
            std::optional(false),
            std::optional<std::string>("its target was removed from the page (or replaced by a different element)")},
        std::pair{
            std::optional<bool>(),
            std::optional<std::string>("its target was removed from the page (or replaced by a different element)")}}) {
    edited.stands_beside_edited = stands_beside;
    EXPECT_EQ(explain_target_change(first, edited, TypeText{}), explanation);
  }
  edited.stands_beside_edited = true;
  const auto row = row_read_again(target, first, edited);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->selector, target.selector);
  EXPECT_EQ(row->row_text, "Task 3 Aaron Open");
  // Without a first read beside the edits, what the page says of one now proves nothing.
  BrowserTargetProbe unedited = first;
  unedited.beside_edited.reset();
  EXPECT_EQ(explain_target_change(unedited, edited, TypeText{}),
            "its target was removed from the page (or replaced by a different element)");
  EXPECT_EQ(row_read_again(target, unedited, edited), std::nullopt);
  // A row that reads as it was read first keeps the row perceived; one that stands by its whole row and reads otherwise
  // now, as a control that reads like no other does, is held to its row as read now.
  BrowserTargetProbe standing = edited;
  standing.stands = true;
  standing.row_text = first.row_text;
  EXPECT_EQ(row_read_again(target, first, standing), std::nullopt);
  standing.row_text = edited.row_text;
  EXPECT_EQ(explain_target_change(first, standing, TypeText{}), std::nullopt);
  EXPECT_TRUE(row_read_again(target, first, standing));
  // What it reads beside the edits tells the row apart by itself, also where its whole text was told by its order.
  first.row_order = 2;
  EXPECT_EQ(explain_target_change(first, edited, TypeText{}), std::nullopt);
}

TEST(TargetProbe, FindsATargetInAShadowRootThroughItsHosts) {
  const auto shadowed = [](std::optional<std::string> path) {
    return Click{.target = {.selector = "button", .fallback_dom_path = std::move(path), .in_shadow_root = true}};
  };
  EXPECT_EQ(probed_target(Click{.target = {.label = "Save", .tag = "button", .selector = "#a"}}),
            (ProbedTarget{.selector = "#a", .label = "Save", .tag = "button"}));
  EXPECT_EQ(probed_target(shadowed("html[1]>body[1]>ul[1]>x-row[2]>>S>>button[1]")),
            (ProbedTarget{.selector = "button", .host_css_chain = {"ul:nth-of-type(1) > x-row:nth-of-type(2)"}}));
  EXPECT_EQ(probed_target(shadowed("html[1]>body[1]>ul[1]>x-row[2]>>S>>button[1]"))->key(),
            "ul:nth-of-type(1) > x-row:nth-of-type(2) >> button");
  EXPECT_EQ(probed_target(shadowed(std::nullopt)), std::nullopt);
  EXPECT_EQ(probed_target(Click{.target = {.selector = "#a", .inside_frame = true}}), std::nullopt);
  EXPECT_EQ(probed_target(Click{.target = {.selector = "#a", .discovery_container_scroll = {{.top = 240}}}}),
            std::nullopt);
}

TEST(TargetProbe, HoldsAScrolledContainerToItsPerceivedPath) {
  const ExecutionTarget panel{.tag = "div", .selector = "#panel", .fallback_dom_path = "html[1]>body[1]>div[2]"};
  const auto probed = probed_target(ScrollViewport{.container = panel});
  ASSERT_TRUE(probed && probed->place);
  EXPECT_EQ(json::member(*probed->place, "byPlace").is_true(), true);
  EXPECT_EQ(json::member(*probed->place, "path").string(), "html[1]>body[1]>div[2]");
  EXPECT_EQ(probed_target(Scroll{.target = panel})->place, std::nullopt);
}

TEST(Observe, LeavesTimeToDecideAndAct) {
  EXPECT_EQ(observation_budget(base::Duration::max(), 300s), 255s);
  EXPECT_EQ(observation_budget(100s, 100s), 85s);
  EXPECT_EQ(observation_budget(20s, 20s), 10s);
  EXPECT_EQ(observation_budget(20s, 5s), 1s);
  EXPECT_EQ(observation_budget(20s, 300ms), 300ms);
}

TEST(Observe, FingerprintsALongUrlOverItsUtf16Units) {
  EXPECT_EQ(fingerprint_url(std::string(4096, 'a')), std::string(4096, 'a'));
  const std::string prefix(159, 'a');
  EXPECT_EQ(fingerprint_url(prefix + "😀" + std::string(4000, 'b')),
            prefix + "…[url:utf16=4161;hash=da0c25b328716c5f84666bebe7955dc7]");
}

TEST(ModelScreenshots, NeverReplaceAFileOrUseADirectoryThatIsNotPrivate) {
  const base::ManualClock frozen;
  const testing::TemporaryDirectory logs;
  const auto write = [&](std::string_view jpeg, const char* id = "op_1_0123abcd") {
    return write_model_screenshot(logs.path(), id, 7, jpeg);
  };

  const fs::path file = *write("first");
  EXPECT_EQ(file.filename(), "iter-0007-" + std::to_string(base::unix_millis()) + ".jpg");
  EXPECT_FALSE(write("second"));
  EXPECT_EQ(testing::read_file(file), "first");
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), {}), 1);

  EXPECT_EQ(write("x", "../elsewhere").error(), "invalid Galvertine operation trace ID");
  ::chmod(file.parent_path().c_str(), 0755);
  EXPECT_EQ(write("x").error(), "existing debug screenshot directory is not private");
}

}  // namespace
}  // namespace galvertine::agent
