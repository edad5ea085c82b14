/*
 * Checks how JSON is read into an ExecutionAction and how bad JSON is refused. Each text goes
 * through read_action(), which fills in a standard target, parses the result and hands it to the
 * deserializer. Two tests read valid actions, one going over the kinds and the other over the
 * optional parts of a target. The last one pins the exact wording of the errors, so a renamed
 * field, a new kind or a reordered list of names shows up there.
 */
#include "actions/execution_action.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "json/parse.h"

namespace galvertine::actions {
namespace {

// In `text`, TARGET stands for the members of a plain target.
json::ReadResult<ExecutionAction> read_action(std::string_view text) {
  // Has no braces around it, so a test can write {TARGET, "x": 1} to add members. A member given
  // again after TARGET overrides the one here, which is how a test gets steps or a frame in place
  // of the empty list and false.
  constexpr std::string_view kTarget = R"("label": "Buy", "tag": "a", "selector": "#buy", "locatorSteps": [],
                                          "inShadowRoot": false, "insideFrame": false)";
  // The parse result is unwrapped at once, so an error that a test gets back comes from the
  // deserializer and not from the parser. Every capital TARGET is replaced, also inside strings,
  // while the key "target" is left as it is.
  return deserialize_execution_action(json::parse(base::replace_all(text, "TARGET", kTarget)).value());
}

// The word "why" stands under "reasoning" in most rows but under "reason" in the last three, and
// explanation() has to find it in both. A new kind needs a row here and a place in the list of
// variants expected further down.
TEST(ExecutionAction, ReadsEveryKind) {
  // Strings and not views, because the loop joins them with +.
  const std::pair<std::string, std::string> cases[] = {
      {"click", R"("reasoning": "why", "target": {TARGET}, "clickCount": 1, "button": "left")"},
      {"typeText", R"("reasoning": "why", "target": {TARGET}, "text": "t", "clearFirst": true)"},
      {"scroll", R"("reasoning": "why", "target": {TARGET})"},
      {"scrollViewport", R"("reasoning": "why", "direction": "up", "amount": "end", "container": {TARGET})"},
      {"drag", R"("reasoning": "why", "target": {TARGET}, "targetElement": null)"},
      {"selectOption", R"("reasoning": "why", "target": {TARGET}, "values": ["a"])"},
      {"navigate", R"("reasoning": "why", "url": "https://example.test")"},
      {"goBack", R"("reasoning": "why")"},
      {"updateTasks", R"("reasoning": "why", "tasks": [{"id": "1", "title": "t", "status": "in_progress"}])"},
      {"retrieve", R"("reasoning": "why", "request": "r")"},
      {"queryMemory", R"("reasoning": "why", "question": "q")"},
      {"executeCode", R"("reasoning": "why", "code": "1", "targets": [{TARGET}])"},
      {"readPage", R"("reasoning": "why", "offset": 0, "scope": {"target": {TARGET}, "mode": "section"})"},
      {"collect", R"("reasoning": "why", "blockIdRange": ["a", "b"])"},
      {"done", R"("reason": "why", "taskComplete": true)"},
      {"error", R"("reason": "why")"},
      {"invalidAction", R"("reason": "why")"},
  };
  for (const auto& [kind, members] : cases) {
    const auto action = read_action(R"({"kind": ")" + kind + R"(", )" + members + "}");
    // Has to be an ASSERT: the lines below dereference the action, which holds nothing after a
    // failed read. It also ends the test, so the rows after a failing one are not tried.
    ASSERT_TRUE(action) << kind << ": " << action.error();
    EXPECT_EQ(kind_name(*action), kind);
    EXPECT_EQ(explanation(*action), "why");
  }
}

TEST(ExecutionAction, ReadsAFullTarget) {
  // Takes the Click out by value, so it outlives the temporary result it was read from. std::get
  // throws if another kind was read.
  const auto click = std::get<Click>(read_action(R"({"kind": "click", "reasoning": "", "clickCount": 2,
      "button": "right", "offsetX": 3, "offsetY": null, "target": {TARGET, "x": 1, "y": 2.5, "insideFrame": true,
      "locatorSteps": [{"op": "frameLocator", "selector": "f"}, {"op": "locator", "selector": "l"},
                       {"op": "first", "selector": "ignored"}],
      "verifiedHitOffset": {"x": 4, "y": 5}, "discoveryScroll": {"x": 6, "y": 7},
      "discoveryContainerScroll": {"selector": "#list", "top": 8, "left": 9}}})")
                                         .value());
  EXPECT_EQ(click.click_count, 2);
  EXPECT_EQ(click.button, ClickButton::Right);
  EXPECT_EQ(click.offset_x, 3.0);
  // A null offset reads as no offset, while the null "deltaX" of a drag is refused in the next
  // test.
  EXPECT_EQ(click.offset_y, std::nullopt);
  const ExecutionTarget& target = click.target;
  EXPECT_TRUE(target.inside_frame && !target.in_shadow_root);
  EXPECT_EQ(target.y, 2.5);
  EXPECT_EQ(std::get<FrameLocator>(target.locator_steps.at(0)).selector, "f");
  EXPECT_EQ(std::get<Locator>(target.locator_steps.at(1)).selector, "l");
  // The step has a "selector" that it does not use, and is still accepted. Unknown members of an
  // action or a point are refused instead.
  EXPECT_TRUE(std::holds_alternative<First>(target.locator_steps.at(2)));
  EXPECT_EQ(target.verified_hit_offset, (ExecutionPoint{4, 5}));
  EXPECT_EQ(target.discovery_scroll, (ExecutionPoint{6, 7}));
  EXPECT_EQ(target.discovery_container_scroll->top, 8);
}

// Many texts are wrong in more than one way, and the expected message shows which fault is
// reported. Members are judged as they are met, and missing ones only afterwards: a goBack with
// "extra" and no "reasoning" complains of "extra", and a click with a count of 256 complains of
// the count although its target is missing too.
TEST(ExecutionAction, RefusesAnythingUnknownOrMistyped) {
  // Numbers are held to their type: 256 is one above the largest u8, 2.0 is refused for an integer
  // although it is whole, and "12" is not turned into a number.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"reasoning": "r"})", "missing field `kind`"},
      {R"({"kind": "goBack"})", "missing field `reasoning`"},
      {R"({"kind": "goBack", "extra": 1})", "unknown field `extra`, expected `reasoning`"},
      {R"({"kind": "done", "reasoning": "r"})", "unknown field `reasoning`, expected `reason` or `taskComplete`"},
      {R"({"kind": "Click"})",
       "unknown variant `Click`, expected one of `click`, `typeText`, `scroll`, `scrollViewport`, `drag`, "
       "`selectOption`, `navigate`, `goBack`, `updateTasks`, `retrieve`, `queryMemory`, `executeCode`, `readPage`, "
       "`collect`, `done`, `error`, `invalidAction`"},
      {R"({"kind": "click", "clickCount": 256})", "invalid value: integer `256`, expected u8"},
      {R"({"kind": "drag", "deltaX": null})", "invalid type: null, expected f64"},
      {R"({"kind": "scroll", "target": {TARGET, "verifiedHitOffset": {"x": 3, "y": 4, "z": 0}}})",
       "unknown field `z`, expected `x` or `y`"},
      {R"({"kind": "scroll", "target": {TARGET, "locatorSteps": [{"op": "nth"}]}})",
       "unknown variant `nth`, expected one of `locator`, `frameLocator`, `first`"},
      {R"({"kind": 3})", "invalid type: integer `3`, expected variant identifier"},
      {R"({"kind": "click", "clickCount": 2.0})", "invalid type: floating point `2.0`, expected u8"},
      {R"({"kind": "click", "alpha": 1, "zeta": 2})",
       "unknown field `alpha`, expected one of `reasoning`, `target`, `clickCount`, `button`, `offsetX`, `offsetY`"},
      {R"({"kind": "readPage", "reasoning": "r"})", "missing field `offset`"},
      {R"({"kind": "collect", "blockIdRange": ["a"]})", "invalid length 1, expected an array of length 2"},
      {R"({"kind": "scrollViewport", "direction": "sideways"})",
       "unknown variant `sideways`, expected one of `down`, `up`, `left`, `right`"},
      {R"({"kind": "scrollViewport", "amount": 3})", "invalid type: integer `3`, expected string or map"},
      {R"({"kind": "scroll", "target": {TARGET, "x": "12"}})", R"(invalid type: string "12", expected f64)"},
      {R"({"kind": "scroll", "target": {"label": "l", "tag": "a"}})", "missing field `selector`"},
      {R"({"kind": "scroll", "target": {TARGET, "discoveryContainerScroll": {"selector": "#list", "top": 120}}})",
       "missing field `left`"},
      {R"({"kind": "scroll", "target": {TARGET, "locatorSteps": [{"op": "locator"}]}})", "missing field `selector`"},
      {R"({"kind": "updateTasks", "tasks": [{"id": "1", "title": "t", "status": "done"}]})",
       "unknown variant `done`, expected one of `pending`, `in_progress`, `completed`, `failed`"},
      {R"({"kind": "readPage", "scope": {"target": {TARGET}, "mode": "page"}})",
       "unknown variant `page`, expected `element` or `section`"},
  };
  for (const auto& [text, expected] : cases) {
    const auto action = read_action(text);
    // Guards the call of error() below and prints the text that was wrongly accepted.
    ASSERT_FALSE(action) << text;
    EXPECT_EQ(action.error(), expected);
  }
}

}  // namespace
}  // namespace galvertine::actions
