#include <fmt/format.h>

#include "browser_assets/page_scripts.h"
#include "executor/handlers/option_matching.h"
#include "executor/perceived_places.h"
#include "executor_fixture.h"

namespace galvertine::executor {
namespace {

using namespace std::string_literals;

class TypingTest : public ExecutorTest {
 protected:
  // The target is an empty field, not inside an editing host, nor drawn by a widget whose own field holds the focus,
  // and the keys land, unless a test says otherwise.
  TypingTest() {
    on_editing_host("JSHandle");
    on_widget_region("JSHandle");
    on_handle(js::kFieldInPlace, "JSHandle");
    on_script(js::kTypeState, {R"({"value": "", "text": "", "scopeText": ""})"});
    on_script(js::kTypeVerdict, {R"({"failed": false})"});
  }

  void on_editing_host(std::string kind) { on_handle(js::kEditingHost, std::move(kind)); }
  void on_widget_region(std::optional<std::string> kind) { on_handle(js::kWidgetOfFocus, std::move(kind)); }

  // Each run of `script` by "evaluateHandle" answers a new object of `kind`, where a JSHandle stands for null; without
  // a kind, each run fails.
  void on_handle(std::string_view script, std::optional<std::string> kind) {
    sdk.on("evaluateHandle", [this, script, kind](const SdkRequest& request) -> std::optional<SdkAnswer> {
      if (request.script() != script) return std::nullopt;
      if (!kind) return SdkAnswer::error("BRIDGE_CALL_FAILED");
      return new_object(*kind);
    });
  }

  actions::TypeText replace_with(std::string text) const {
    return {.target = target, .text = std::move(text), .clear_first = true};
  }
};

TEST_F(TypingTest, ClearsTypesAndSubmitsAndInsertsWhatIsNoKey) {
  on_script(js::kHasContent, {"true", "false"});
  on_script(js::kTypeState, {R"({"value": "old", "text": "", "scopeText": "form"})"});
  sdk.on("press", [](const SdkRequest& request) {
    return request.arg(0).string() == "é" ? SdkAnswer::error("UNKNOWN_KEY") : SdkAnswer();
  });

  EXPECT_EQ(success(replace_with("aé\n\n")), "Typed \"aé\n\n\" into \"Save\"");
  EXPECT_THAT(keys_pressed(), ElementsAre("ControlOrMeta+a", "Backspace", "a", "é", "Enter", "Enter"));
  EXPECT_THAT(arguments_of("insertText"), ElementsAre(R"(["é"])"));
  EXPECT_EQ(
      json::to_string(runs_of(js::kTypeVerdict).at(0).arg(1).copy()),
      R"({"before":{"scopeText":"form","shown":"","text":"","value":"old"},"clearedFrom":"","containerSymbol":"symbol",)"
      R"("replacing":true,"typed":"aé\n"})");
  EXPECT_TRUE(runs_of(js::kInteractiveDescendant).empty());

  success(replace_with("b"));
  EXPECT_THAT(keys_pressed(), ElementsAre("b"));
  success(actions::TypeText{.target = target, .text = "c"});
  EXPECT_EQ(sdk.count("click"), 0u);
}

TEST_F(TypingTest, TextThatDidNotLandIsNotSubmitted) {
  on_script(js::kTypeVerdict, {R"({"failed": true, "message": "cut short"})", R"({"failed": true})"});
  EXPECT_EQ(failure(replace_with("a\n")), "Type did not land in \"Save\": cut short");
  EXPECT_THAT(keys_pressed(), ElementsAre("a"));
  EXPECT_EQ(failure(replace_with("a")), "Type did not land in \"Save\": typing did not land");
}

TEST_F(TypingTest, StopsWhenTheFocusLeavesAndSaysWhatLandedOrThatTheFieldIsCovered) {
  on_script(js::kHoldsFocus, {"true", "true", "false"});
  const ActionResult stopped = execute(replace_with("abcd"));
  EXPECT_EQ(stopped.message,
            "Type failed for \"Save\": typing target lost composed focus before input completed; 2 of 4 characters had "
            "been typed into \"Save\"");
  EXPECT_FALSE(stopped.success);
  EXPECT_TRUE(stopped.page_acted);
  EXPECT_THAT(keys_pressed(), ElementsAre("a", "b"));

  on_script(js::kHoldsFocus, {"false"});
  EXPECT_EQ(failure(replace_with("abcd")),
            "Type failed for \"Save\": typing target lost composed focus before input completed");

  on_script(js::kHitTest, {R"("<nav>")"});
  EXPECT_EQ(failure(replace_with("a")), "Type failed: click point is covered by <nav> — did not type into \"Save\"");
  EXPECT_THAT(keys_pressed(), ElementsAre());
}

TEST_F(TypingTest, AFieldThatNoLocatorReachesIsFoundThroughItsHosts) {
  target.in_shadow_root = true;
  success(replace_with("a"));
  // Typed through the element that the locator found.
  EXPECT_EQ(sdk.last("elementHandle").target, "locator0");
  EXPECT_EQ(runs_of(js::kHoldsFocus).at(0).target, "ElementHandle1");

  sdk.on("elementHandle", SdkAnswer());
  EXPECT_EQ(failure(replace_with("a")), "Type failed for \"Save\": Element not found");
  target.fallback_dom_path = "x-app>>S>>input";
  success(replace_with("a"));
  // The field that the walk found is held to the target, and typed into as the check handed it back.
  EXPECT_EQ(runs_of(js::kHoldsFocus).at(0).target, "ElementHandle2");
  EXPECT_EQ(
      runs_of(browser_assets::with_container_symbol(js::kArmClickArrival)).at(0).arg(1)["identity"]["label"].string(),
      "Save");
}

TEST_F(TypingTest, AFieldThatTheFocusClickPutInTheTargetsPlaceTakesTheKeysWhereNoWidgetDoes) {
  on_handle(js::kFieldInPlace, "ElementHandle");
  success(replace_with("a"));
  ASSERT_EQ(runs_of(js::kFieldInPlace).size(), 1u);
  // The field answered, not the target, is checked for the focus at each key and judged.
  const std::string held = runs_of(js::kHoldsFocus).at(0).target;
  EXPECT_NE(held, runs_of(js::kFieldInPlace).at(0).target);
  EXPECT_EQ(runs_of(js::kTypeVerdict).at(0).target, held);

  // Without a focus click, and where the widget's own field takes the keys, nothing is asked.
  success(actions::TypeText{.target = target, .text = "b"});
  EXPECT_TRUE(runs_of(js::kFieldInPlace).empty());
  on_widget_region("ElementHandle");
  success(replace_with("c"));
  EXPECT_TRUE(runs_of(js::kFieldInPlace).empty());
}

TEST_F(TypingTest, AParagraphOfAnEditorIsTypedIntoThroughTheEditorWhichMustHoldTheFocusBeforeItIsCleared) {
  on_editing_host("ElementHandle");
  on_script(js::kHasContent, {"true"});
  on_script(js::kHoldsFocus, {"false", "true"});
  EXPECT_EQ(failure(replace_with("a")),
            "Type failed for \"Save\": typing target lost composed focus before input completed");
  EXPECT_THAT(keys_pressed(), ElementsAre());

  // A paragraph that holds the editor's whole text is cleared as the editor is.
  on_script(js::kSelectPart, {R"({"whole": true})"});
  success(replace_with("a"));
  EXPECT_THAT(keys_pressed(), ElementsAre("ControlOrMeta+a", "Backspace", "a"));
  const std::string host = runs_of(js::kHasContent).at(0).target;
  EXPECT_THAT(host, StartsWith("ElementHandle"));
  for (const auto& script : {js::kHoldsFocus, js::kTypeState, js::kTypeVerdict}) {
    EXPECT_EQ(runs_of(script).at(0).target, host);
  }
  EXPECT_NE(runs_of(js::kSelectPart).at(0).target, host);
}

// Select-all in the editor would take its other paragraphs: the paragraph's own text is selected and deleted, and the
// editor must hold what stood around it still.
TEST_F(TypingTest, AParagraphOfAnEditorIsClearedByItselfAndTheEditorMustKeepWhatStoodAroundIt) {
  on_editing_host("ElementHandle");
  on_script(js::kHasContent, {"true"});
  on_script(js::kSelectPart, {R"({"around": {"before": "One", "after": "Three"}})"});
  on_script(js::kKeepsAround, {"true"});
  success(replace_with("a"));
  EXPECT_THAT(keys_pressed(), ElementsAre("Backspace", "a"));
  const std::string host = runs_of(js::kHasContent).at(0).target;
  for (const auto& script : {js::kKeepsAround, js::kTypeState, js::kTypeVerdict}) {
    EXPECT_EQ(runs_of(script).back().target, host);
    EXPECT_EQ(runs_of(script).back().arg(1)["around"]["before"].string(), "One");
  }

  on_script(js::kKeepsAround, {"false"});
  EXPECT_EQ(
      failure(replace_with("a")),
      "Type failed for \"Save\": clearing the target also removed text of the editor around it; nothing was typed");
  EXPECT_THAT(keys_pressed(), ElementsAre("Backspace"));

  for (const std::string& answer :
       {std::string(R"({"around": {"before": "One", "after": ""}, "widened": true})"), std::string("null")}) {
    on_script(js::kSelectPart, {answer});
    EXPECT_EQ(failure(replace_with("a")),
              "Type failed for \"Save\": the editor would not select the text of the target alone, so clearing it "
              "would have removed more; nothing was cleared or typed");
    EXPECT_THAT(keys_pressed(), ElementsAre());
  }
}

// An editor's hidden field, or a grid's cell editor, takes the keys for the target: the widget is held from the focus
// click on, and the keys follow a focus that moves into the widget's field on the way.
TEST_F(TypingTest, TheKeysGoThroughTheFieldOfTheWidgetAndTheResultSaysWhatItHolds) {
  on_script(js::kTypeState, {R"({"value": "", "text": "", "scopeText": "", "shown": "1 old line"})"});
  on_script(js::kTypeVerdict, {R"({"failed": false, "stayed": false, "holds": "1 new"})",
                               R"({"failed": false, "stayed": true, "holds": "old line new"})"});
  on_widget_region("ElementHandle");
  EXPECT_EQ(success(replace_with("new\n")), "Typed \"new\n\" into \"Save\"; it now holds \"1 new\"");
  const std::string widget = runs_of(js::kTypeVerdict).at(0).target;
  EXPECT_THAT(widget, StartsWith("ElementHandle"));
  EXPECT_EQ(runs_of(js::kHoldsFocus).back().target, widget);
  EXPECT_EQ(json::to_string(runs_of(js::kTypeVerdict).at(0).arg(1)["replacing"].copy()), "true");
  // The old text stayed: nothing is submitted.
  const ActionResult kept = execute(replace_with("new\n"));
  EXPECT_EQ(kept.message, "Typed \"new\" into \"Save\", but the old text stayed; it now holds \"old line new\"");
  EXPECT_FALSE(kept.success);
  EXPECT_TRUE(kept.page_acted);
  EXPECT_THAT(keys_pressed(), ElementsAre("n", "e", "w"));

  on_widget_region("JSHandle");
  on_script(js::kHoldsFocus, {"true", "\"Cell editor\"", "false"});
  on_script(js::kTypeVerdict, {R"({"failed": false})"});
  const ActionResult stopped = execute(actions::TypeText{.target = target, .text = "abcd"});
  EXPECT_EQ(stopped.message,
            "Type failed for \"Save\": typing target lost composed focus before input completed; 2 of 4 characters had "
            "been typed into the field \"Cell editor\" of the widget of \"Save\"");
}

// A field that the page renders anew between two keys is followed into its new element only where that alone stands
// for the target: the page is asked once the focus has left the field for another that takes text, and the rest of the
// keys, the verdict and the submitting line feed go to the new element.
TEST_F(TypingTest, TheKeysFollowAFieldRenderedAnewOnlyWhereItStandsForTheTarget) {
  on_script(js::kHoldsFocus, {"true", R"({"elsewhere": "Save"})", "true"});
  on_handle(js::kFocusedStandIn, "ElementHandle");
  EXPECT_EQ(success(replace_with("abc\n")), "Typed \"abc\n\" into \"Save\"");
  EXPECT_THAT(keys_pressed(), ElementsAre("a", "b", "c", "Enter"));
  const std::vector<SdkRequest> checks = runs_of(js::kHoldsFocus);
  const std::vector<SdkRequest> stand_ins = runs_of(js::kFocusedStandIn);
  ASSERT_EQ(stand_ins.size(), 1u);
  EXPECT_EQ(stand_ins[0].target, checks.at(1).target);
  EXPECT_EQ(json::to_string(stand_ins[0].arg(1).copy()),
            R"({"containerSymbol":"symbol","isAlike":false,"label":"Save","rowText":null,"tag":"button"})");
  const std::string replacement = runs_of(js::kTypeVerdict).at(0).target;
  EXPECT_NE(replacement, checks.at(0).target);
  EXPECT_THAT(replacement, StartsWith("ElementHandle"));
  EXPECT_EQ(checks.at(2).target, replacement);
  EXPECT_EQ(checks.back().target, replacement);

  // Another field that holds the focus, one that the page does not tell of, and a focus gone to no field stop typing;
  // only a focus in another field that takes text is asked about.
  for (const std::optional<std::string>& answer :
       {std::optional<std::string>("JSHandle"), std::optional<std::string>()}) {
    on_handle(js::kFocusedStandIn, answer);
    on_script(js::kHoldsFocus, {"true", R"({"elsewhere": "Other"})"});
    EXPECT_EQ(execute(replace_with("abc")).message,
              "Type failed for \"Save\": typing target lost composed focus before input completed; 1 of 3 characters "
              "had been typed into \"Save\"; the focus is now in the field \"Other\"");
    EXPECT_EQ(runs_of(js::kFocusedStandIn).size(), 1u);
  }
  on_script(js::kHoldsFocus, {"true", "false"});
  EXPECT_EQ(execute(replace_with("abc")).message,
            "Type failed for \"Save\": typing target lost composed focus before input completed; 1 of 3 characters "
            "had been typed into \"Save\"");
  EXPECT_TRUE(runs_of(js::kFocusedStandIn).empty());
}

// Nothing read before the keys, nor after them, claims a replacement that the page was not seen to make.
TEST_F(TypingTest, AReplacementThroughAWidgetThatCannotBeReadIsNotClaimed) {
  on_script(js::kTypeState, {R"({"value": "", "text": "", "scopeText": ""})"});
  on_script(js::kTypeVerdict, {"null"});
  // The keys go through a cell editor that the first key opened, which may hold a password, or through the field of
  // the widget that draws the target, which only clears it.
  for (const auto& [holder, region, text, typed] : {std::tuple{R"("Cell editor")", "JSHandle", "ab", "2 characters"},
                                                    std::tuple{"true", "ElementHandle", "", "\"\""}}) {
    on_script(js::kHoldsFocus, {"true", holder});
    on_widget_region(region);
    const ActionResult unseen = execute(replace_with(text));
    EXPECT_EQ(unseen.message,
              "Typed "s + typed + " into \"Save\", but whether it replaced the old text could not be read");
    EXPECT_FALSE(unseen.success);
    EXPECT_TRUE(unseen.page_acted);
  }
  // Nor are keys claimed to have landed where the verdict cannot be read, unless they took the page elsewhere: without
  // clearing, no replacement is claimed then, but the cell editor may hold a password.
  on_script(js::kHoldsFocus, {"true", R"("Cell editor")"});
  const ActionResult unread = execute(actions::TypeText{.target = target, .text = "ab"});
  EXPECT_EQ(unread.message, "Typed 2 characters into \"Save\", but whether it landed could not be read");
  EXPECT_FALSE(unread.success);
  EXPECT_TRUE(unread.page_acted);
  on_script(js::kTypeVerdict, [](const SdkRequest&) {
    return SdkAnswer::error("X",
                            "elementHandle.evaluate: Execution context was destroyed, most likely because of a "
                            "navigation");
  });
  EXPECT_EQ(success(actions::TypeText{.target = target, .text = "ab"}), "Typed 2 characters into \"Save\"");
  on_script(js::kHoldsFocus, {"true"});
  on_widget_region("JSHandle");
  EXPECT_EQ(success(replace_with("ab")), "Typed \"ab\" into \"Save\"");
}

// Whether the focus is in the field of a widget that draws the target tells where the keys go; a page that does not
// tell that is not typed into, nor cleared.
TEST_F(TypingTest, NothingIsTypedWhereThePageDoesNotTellWhichFieldTakesTheKeys) {
  on_script(js::kHasContent, {"true"});
  on_widget_region(std::nullopt);
  for (const actions::TypeText& typing :
       {replace_with("ab"), replace_with(""), actions::TypeText{.target = target, .text = "ab"}}) {
    EXPECT_EQ(failure(typing),
              "Type failed for \"Save\": could not read where the keys would go: remote RPC error BRIDGE_CALL_FAILED: "
              "scripted failure");
    EXPECT_THAT(keys_pressed(), ElementsAre());
  }
}

TEST_F(TypingTest, APasswordIsToldByItsLength) {
  on_script(js::kTypeState, {R"({"value": "", "text": "", "scopeText": "", "secret": true})", "null"});
  EXPECT_EQ(success(replace_with("hunter2\n")), "Typed 8 characters into \"Save\"");
  // A field that cannot be asked is taken for a password, and its verdict is one against a state unknown.
  const ActionResult unknown = execute(replace_with("hunter2"));
  EXPECT_EQ(unknown.message, "Typed 7 characters into \"Save\", but whether it landed could not be read");
  EXPECT_TRUE(unknown.page_acted && !unknown.success);
  // So is one that took the focus after the first key and says that it holds one.
  on_script(js::kTypeState, {R"({"value": "", "text": "", "scopeText": "", "secret": false})"});
  on_script(js::kTypeVerdict, {R"({"failed": false, "stayed": false, "secret": true})"});
  EXPECT_EQ(success(replace_with("hunter2")), "Typed 7 characters into \"Save\"");
}

TEST_F(TypingTest, AFailureAfterTheClearingSaysWhatBecameOfTheOldText) {
  on_script(js::kHasContent, {"true"});
  on_script(js::kHoldsFocus, {"true", "true", "false"});
  struct Case {
    std::string state_after_clearing;
    std::string_view note;
  };
  const Case cases[] = {
      {R"({"value": "", "text": "", "scopeText": "", "shown": ""})", "; the old text was cleared"},
      // What the clearing left cannot be read, or the field still shows something.
      {"null", "; the old text may have been cleared"},
      {R"({"value": "", "text": "", "scopeText": "", "shown": "old line"})", ""},
      {R"({"value": "old", "text": "", "scopeText": "", "shown": "old"})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state_after_clearing);
    on_script(js::kTypeState, {c.state_after_clearing});
    on_script(js::kHoldsFocus, {"true", "true", "false"});
    EXPECT_EQ(execute(replace_with("abcd")).message,
              "Type failed for \"Save\": typing target lost composed focus before input completed; 1 of 4 characters "
              "had been typed into \"Save\"" +
                  std::string(c.note));
  }
  on_script(js::kTypeState, {R"({"value": "", "text": "", "scopeText": "", "shown": ""})"});
  on_script(js::kHoldsFocus, {"true"});
  on_script(js::kTypeVerdict, {R"({"failed": true, "message": "the field is read-only"})"});
  EXPECT_EQ(failure(replace_with("a")),
            "Type did not land in \"Save\": the field is read-only; the old text was cleared");
  // Nothing was cleared where there was nothing to clear, nor without clearFirst.
  on_script(js::kHasContent, {"false"});
  EXPECT_EQ(failure(replace_with("a")), "Type did not land in \"Save\": the field is read-only");
  on_script(js::kHasContent, {"true"});
  EXPECT_EQ(failure(actions::TypeText{.target = target, .text = "a"}),
            "Type did not land in \"Save\": the field is read-only");
}

TEST_F(TypingTest, WhatAFieldHoldsInPlaceOfTheKeysIsToldButNotOfAPassword) {
  on_script(js::kTypeVerdict, {R"({"failed": false, "holds": "(155) 512-3456"})",
                               R"({"failed": false, "secret": true, "rewritten": true})"});
  EXPECT_EQ(success(replace_with("+1 555 123 4567")),
            "Typed \"+1 555 123 4567\" into \"Save\"; it now holds \"(155) 512-3456\"");
  EXPECT_EQ(success(replace_with("hunter2")), "Typed 7 characters into \"Save\"; it now holds something else");
  // A field that held a password before the keys is not told of by what it holds after them.
  on_script(js::kTypeState, {R"({"value": "", "text": "", "scopeText": "", "shown": "", "secret": true})"});
  on_script(js::kTypeVerdict, {R"({"failed": false, "holds": "hunter3"})"});
  EXPECT_EQ(success(replace_with("hunter2")), "Typed 7 characters into \"Save\"; it now holds something else");
}

TEST_F(TypingTest, NoKeyFollowsACancellation) {
  sdk.once("press", SdkAnswer());
  sdk.once("press", SdkAnswer::hold());
  const actions::ExecutionAction typing = replace_with("abcd");
  auto action = start(execute_action(context, typing, tasks));
  advance(10s);
  action.abort();
  sdk.answer(sdk.last("press"), SdkAnswer::error("UNKNOWN_KEY"));
  advance(10s);
  EXPECT_THAT(keys_pressed(), ElementsAre("a", "b"));
  EXPECT_EQ(sdk.count("insertText"), 0u);
}

TEST(OptionMatching, ALooseMatchPassesOverABlankPlaceholder) {
  const std::vector<SelectOptionEntry> options = {{" ", ""}, {" Apple ", "fruit-1"}, {"Dark BLÜE", ""}};
  EXPECT_EQ(find_loose_match(options, "blüe"), 2u);
  EXPECT_EQ(find_loose_match(options, "FRUIT"), 1u);
  EXPECT_EQ(find_loose_match(options, "apple pie"), 1u);
  EXPECT_EQ(find_loose_match(options, "Mars"), std::nullopt);
}

TEST(OptionMatching, AnUnchangedControlFailsUnlessItShowsWhatWasAskedFor) {
  const SelectState state = {"b", {"b\0Blue"s, "p\0"s}};
  const auto reason = [](const SelectState& before, const SelectState& after, std::vector<std::string> requested) {
    return select_unchanged_reason(before, after, requested).value_or("none");
  };
  EXPECT_THAT(reason(state, state, {"Large"}), StartsWith("the control is still on \"Blue, p\" — "));
  EXPECT_THAT(reason({}, {}, {"Large"}), StartsWith("the control is still on \"(nothing selected)\""));
  EXPECT_EQ(reason(state, state, {"Large", " BLU "}), "none");
  EXPECT_EQ(reason({}, {}, {" "}), "none");
  EXPECT_EQ(reason({"b", {"b\0Blue"s}}, state, {"Large"}), "none");
}

class SelectTest : public ExecutorTest {
 protected:
  // The next `count` choices fail as page calls that the SDK could not make; the rest are made.
  void refuse_selections(int count) {
    on_script(choice_script(), [left = std::make_shared<int>(count)](const SdkRequest&) {
      return (*left)-- > 0 ? SdkAnswer::error("X", "timed out") : SdkAnswer::parsed(R"({"chosen": true})");
    });
  }
  // What each choice asked for, as JSON text.
  std::vector<std::string> chosen() const {
    std::vector<std::string> asked;
    for (const SdkRequest& choice : choices()) asked.push_back(json::to_string(choice.arg(1)["choice"].copy()));
    return asked;
  }
};

TEST_F(SelectTest, TriesValueThenLabelThenALooseMatch) {
  on_script(js::kOptionList, {R"([{"text": "", "value": ""}, {"text": "Red", "value": "r"},
                                  {"text": "Dark blue", "value": ""}])"});
  refuse_selections(2);
  EXPECT_EQ(success(actions::SelectOption{.target = target, .value = "dark"}), "Selected \"dark\" in \"Save\"");
  // Each attempt is made on the one element found after the check, not through the locator, which would find its
  // element anew each time.
  for (const SdkRequest& attempt : choices()) EXPECT_THAT(attempt.target, StartsWith("ElementHandle"));
  EXPECT_THAT(chosen(), ElementsAre(R"(["dark"])", R"([{"label":"dark"}])", R"([{"index":2}])"));
  refuse_selections(3);
  EXPECT_EQ(failure(actions::SelectOption{.target = target, .value = "re"}),
            "Select failed: remote RPC error X: timed out");
  EXPECT_EQ(chosen().back(), R"(["r"])");
  refuse_selections(2);
  EXPECT_EQ(failure(actions::SelectOption{.target = target, .value = "Mars"}),
            "Select failed: No option matching \"Mars\"");
  EXPECT_EQ(choices().size(), 2u);
  // Options that cannot be read are not taken for a select that lacks the one asked for.
  on_script(js::kOptionList, [](const SdkRequest&) { return SdkAnswer::error("X", "no answer"); });
  refuse_selections(2);
  EXPECT_EQ(failure(actions::SelectOption{.target = target, .value = "Mars"}),
            "Select failed: could not read its options: remote RPC error X: no answer");
}

TEST_F(SelectTest, SeveralValuesGoTogetherAndARevertedChoiceIsReported) {
  const actions::SelectOption both = {.target = target, .value = "unused", .values = {{"a", "b"}}};
  refuse_selections(1);
  EXPECT_EQ(success(both), "Selected 2 options [a, b] in \"Save\"");
  EXPECT_THAT(chosen(), ElementsAre(R"(["a","b"])", R"([{"label":"a"},{"label":"b"}])"));
  refuse_selections(2);
  EXPECT_EQ(failure(both), "Multi-select failed: remote RPC error X: timed out");

  on_script(js::kSelectState, {R"({"value": "r", "selected": ["r\u0000Red"]})"});
  EXPECT_THAT(failure(both), StartsWith("Select did not land in \"Save\": the control is still on \"Red\""));
}

// A select that cannot take the choice yet, as one that a form enables or fills once an earlier field is set, is given
// as long as Playwright's own choice would wait; one that never will fails the attempt at once.
TEST_F(SelectTest, AChoiceWaitsAWhileForASelectThatCannotTakeItYet) {
  on_script(choice_script(),
            {R"({"pending": "the element is not enabled"})", R"({"pending": "it is filling"})", R"({"chosen": true})"});
  EXPECT_EQ(success(actions::SelectOption{.target = target, .value = "Red"}), "Selected \"Red\" in \"Save\"");
  EXPECT_EQ(choices().size(), 3u);
  EXPECT_EQ(elapsed(), 200ms);

  on_script(choice_script(), {R"({"pending": "the element is not enabled"})"});
  on_script(js::kOptionList, {R"([{"text": "Red", "value": "r"}])"});
  EXPECT_EQ(failure(actions::SelectOption{.target = target, .value = "Red"}),
            "Select failed: the element is not enabled (waited 2000 ms)");
  EXPECT_EQ(chosen().back(), R"(["r"])");

  on_script(choice_script(), {R"({"refused": "Element is not a <select> element"})"});
  EXPECT_EQ(failure(actions::SelectOption{.target = target, .values = {{"a"}}}),
            "Multi-select failed: Element is not a <select> element");
  EXPECT_EQ(choices().size(), 2u);
}

// The check that the element still stands for the perceived target is made in the page call that makes the choice: a
// node that the page gave to another row since the lookup is not chosen in, and nothing else is tried.
TEST_F(SelectTest, AChoiceIsMadeOnlyWhileItsElementStandsForTheTarget) {
  json::Value elements = *json::parse(R"([{"tag": "button", "text": "Save", "selector": "#save", "rowText": "Item 5"},
                                           {"tag": "button", "text": "Save", "selector": "#other"}])");
  const PerceivedPlaces places = PerceivedPlaces::take_from(elements.get_array());
  on_script(choice_script(), {R"({"chosen": true})"});
  success(actions::SelectOption{.target = target, .value = "Red"});
  EXPECT_TRUE(choices().at(0).arg(1)["identity"].is_null());

  context.places = &places;
  success(actions::SelectOption{.target = target, .value = "Red"});
  EXPECT_EQ(choices().at(0).arg(1)["identity"]["rowText"].string(), "Item 5");

  on_script(choice_script(), {R"({"withheld": {"found": "Save", "row": "Item 6"}})"});
  for (const auto& [selection, failed] : std::initializer_list<std::pair<actions::SelectOption, std::string_view>>{
           {{.target = target, .value = "Red"}, "Select failed"},
           {{.target = target, .values = {{"Red", "Blue"}}}, "Multi-select failed"},
       }) {
    EXPECT_EQ(failure(selection),
              fmt::format("{}: target changed at the choice: \"Save\" was perceived in the row \"Item 5\", and the "
                          "element about to be chosen in stands in the row \"Item 6\"",
                          failed));
    EXPECT_EQ(choices().size(), 1u);
    EXPECT_THAT(runs_of(js::kOptionList), ElementsAre());
  }

  on_script(choice_script(), {R"({"withheld": {"found": "", "row": "", "unreadable": "the row is guarded"}})"});
  EXPECT_EQ(failure(actions::SelectOption{.target = target, .value = "Red"}),
            "Select failed: could not confirm the target \"Save\" at the choice: the row is guarded");
}

// A select that cannot be read after the choice confirms nothing, unless the choice took the page elsewhere; one that
// could not be read before is judged by what it shows after.
TEST_F(SelectTest, ASelectThatCannotBeReadIsNotReportedAsSet) {
  const SdkAnswer blank = SdkAnswer::parsed(R"({"value": "", "selected": ["\u0000"]})");
  const SdkAnswer red = SdkAnswer::parsed(R"({"value": "r", "selected": ["r\u0000Red"]})");
  const SdkAnswer unread = SdkAnswer::error("X", "no answer");
  const SdkAnswer navigated =
      SdkAnswer::error("X", "locator.evaluate: Execution context was destroyed, most likely because of a navigation");
  struct Case {
    SdkAnswer before;
    SdkAnswer after;
    bool landed;
  };
  for (const auto& [before, after, landed] : std::initializer_list<Case>{
           {blank, red, true},
           {blank, unread, false},
           {blank, navigated, true},
           {unread, red, true},
           {unread, blank, false},
       }) {
    on_script(js::kSelectState, [before, after, run = std::make_shared<int>()](const SdkRequest&) {
      return (*run)++ == 0 ? before : after;
    });
    const ActionResult result = execute(actions::SelectOption{.target = target, .value = "Red"});
    EXPECT_EQ(result.success, landed) << result.message;
    EXPECT_TRUE(result.page_acted);
    if (!landed) {
      EXPECT_EQ(result.message, "Select did not land in \"Save\": whether the selection took effect could not be read");
    }
  }
}

}  // namespace
}  // namespace galvertine::executor
