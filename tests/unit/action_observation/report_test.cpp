/*
 * Checks how the evidence of a batch is turned into a report, without any page or bridge. Each
 * test builds evidence from a page before, a page after and the change events between them, then
 * adjusts entries, snapshots or the fate of the document. Concluding the batch merges events and
 * snapshots, and sealing turns the outcome into an observation with a baseline, or into nothing
 * when there is no reason to report. The later tests cover the numbering, the size limits and the
 * dump written from a sealed result.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>

#include "action_effects/fit.h"
#include "action_observation/report/dump.h"
#include "action_observation/report/seal.h"
#include "action_observation/test_page.h"
#include "base/overloaded.h"
#include "support/files.h"

namespace galvertine::action_observation {
namespace {

using namespace action_effects;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Gives each call fresh identities, so sealing the same evidence twice starts the numbering anew.
std::optional<SealedObservation> seal(const BatchEvidence& batch) {
  return seal_batch(conclude_batch(batch), fresh_identities("run"));
}

// Joins both halves of the result, so that a search for a secret covers the baseline as well as
// the observation.
std::string as_json(const SealedObservation& sealed) {
  return json::to_string(sealed.observation) + json::to_string(sealed.baseline);
}

// One line a record, after the reference of its action.
std::vector<std::string> records_of(const BatchEvidence& batch) {
  std::vector<std::string> lines;
  // An empty seal gives no lines. Ranging over the member is sound because value_or returns by
  // value, and binding to a member of that temporary keeps the whole of it alive during the loop.
  for (const ObservationRecord& record : seal(batch).value_or(SealedObservation()).observation.records) {
    const auto shown = [](const std::optional<std::string>& value) { return value.value_or("-"); };
    const std::string change = base::match(
        record.change, [&](const NodeAdded& c) { return fmt::format("+ {} {}", c.node.node_key, shown(c.node.text)); },
        [&](const NodeRemoved& c) { return fmt::format("- {} {}", c.node.node_key, shown(c.node.text)); },
        [&](const AttributeChanged& c) {
          return fmt::format("{} @{} {} > {}", c.node_key, c.name, shown(c.old_value), shown(c.new_value));
        },
        [&](const TextChanged& c) {
          return fmt::format("{} {} > {}", c.node_key, shown(c.old_text), shown(c.new_text));
        },
        [](const MaskedInput& c) { return fmt::format("masked {}", c.value_length); },
        [](const Scrolled& c) { return fmt::format("scroll {}", c.after.y); });
    // Relies on the record having an action; a record without one must not get here.
    lines.push_back(fmt::format("{}: {}", *record.action_ref, change));
  }
  return lines;
}

TargetNodeState connected(BackendNodeId id, AttributeMap attrs = {}) {
  return {.id = id, .node_key = "target", .connected = true, .attrs = std::move(attrs)};
}

// Makes the state after equal to the state before, so an action has no effect on its target until
// a test edits one of the two.
void aim(ObservedActionEntry& entry, ActionCategory category, const TargetNodeState& target) {
  entry.category = category;
  entry.target_node_id = target.id;
  entry.target_before = entry.target_after = target;
}

// The element's own text joins "a" and " b\n" without the outer whitespace, giving "a b". Taking
// out its three children and putting in "c" is one change of that text, next to the removal of the
// B. Swapping "c" for an equal "c" adds nothing, so only the last removal makes another change.
TEST(ChangeLists, SettingTextContentIsOneChangeOfTheElement) {
  const TestNode before = page({element(10, "P", {}, {text(11, "a"), element(12, "B"), text(13, " b\n")})});
  const auto batch = batch_between(before, before,
                                   {removed(11), removed(12), removed(13), inserted(10, 0, text(14, "c")), removed(14),
                                    inserted(10, 0, text(15, "c")), removed(15)});
  EXPECT_THAT(records_of(batch),
              ElementsAre("0: body[0]/p[0] a b > c", "0: - body[0]/p[0]/b[0] -", "0: body[0]/p[0] c > -"));
}

TEST(ChangeLists, EachAddedElementGetsItsOwnTextFromTheFinalCapture) {
  // The label sits in a nested B, and the events below insert the LI without children. The text
  // can therefore come only from the final capture, where each row has to be found by its id.
  const auto row = [](BackendNodeId id, const char* label) {
    return element(id, "LI", {}, {element(id + 1, "B", {}, {text(id + 2, label)})});
  };
  // Both arrive under the key of the first row.
  const auto batch = batch_between(page({}), page({row(20, "newer"), row(10, "older")}),
                                   {inserted(kBody, 0, element(10, "LI")), inserted(kBody, 0, element(20, "LI"))});
  EXPECT_THAT(records_of(batch), ElementsAre("0: + body[0]/li[1] older", "0: + body[0]/li[0] newer"));
}

TEST(ChangeLists, SnapshotsAddWhatNoEventReported) {
  const auto form = [](const char* style, const char* classes, bool checked) {
    // The data-style attribute changes together with style but gets no record, since a difference
    // between snapshots is not reported for every attribute.
    TestNode box = element(10, "INPUT", {"style", style, "class", classes, "data-style", style});
    box.checked = checked;
    return page({box});
  };
  BatchEvidence batch = batch_between(form("a", "x", false), form("b", "y", true), {attribute_set(10, "class", "y")});
  // The class differs between the snapshots too, but the event has already reported it, so it
  // appears once.
  EXPECT_THAT(records_of(batch),
              ElementsAre("0: body[0]/input[0] @style a > b", "0: body[0]/input[0] @checked false > true",
                          "0: body[0]/input[0] @class x > y"));

  // An entry's snapshot shows the page before its action. What differs between the two snapshots
  // thus belongs to action 0, here the style, and what differs between the second and the final
  // capture belongs to action 1, here the checked state.
  batch.entries.push_back(batch.entries[0]);
  batch.current_action = batch.entries[1].ref = 1;
  batch.entries[0].snapshot = batch.baseline;
  batch.entries[1].snapshot = snapshot_of(form("b", "y", false));
  EXPECT_THAT(records_of(batch), ElementsAre("0: body[0]/input[0] @style a > b", "0: body[0]/input[0] @class x > y",
                                             "1: body[0]/input[0] @checked false > true"));

  // Once the document has been replaced, the captures show different documents and are not
  // compared. The batch is still sealed, with no records.
  batch.events.clear();
  batch.document = DocumentFate::Replaced;
  EXPECT_THAT(records_of(batch), IsEmpty());
  EXPECT_TRUE(seal(batch).value().observation.completeness.document_replaced);
}

// The step from "a" to "b" is known only from the snapshots, and the step to "c" from an event of
// the second action. The snapshot's value must not outlast the later event, so the node ends with
// "c".
TEST(ChangeLists, ANodeEndsWithItsLastValueWhicheverChangesWereHeard) {
  const auto styled = [](const char* style) { return page({element(10, "P", {"style", style})}); };
  BatchEvidence batch = batch_between(styled("a"), styled("c"), {attribute_set(10, "style", "c")});
  batch.entries.push_back(batch.entries[0]);
  batch.current_action = batch.events[0].action_ref = batch.entries[1].ref = 1;
  batch.entries[0].snapshot = batch.baseline;
  batch.entries[1].snapshot = snapshot_of(styled("b"));
  EXPECT_EQ(conclude_batch(batch).final_nodes.at(0).attrs, (AttributeMap{{"style", "c"}}));
}

TEST(Secrets, NeverComeFromChangeEvents) {
  const TestNode form = page({
      element(10, "INPUT", {"type", "Password", "value", "secret0"},
              {element(11, "#user-agent", {}, {element(12, "DIV")})}),
      element(13, "INPUT", {"type", "hidden"}),
  });
  // Each secret arrives by another way: as text inside the field's internal tree, as the value of
  // a hidden input, after a password input has turned into a text input, and on a new input that
  // becomes hidden only after its value was set. The last one is removed again and appears in
  // neither capture.
  const auto batch = batch_between(
      form, form,
      {inserted(12, 0, text(14, "secret1")), attribute_set(13, "value", "secret2"), attribute_set(10, "type", "text"),
       attribute_set(10, "value", "secret3"), inserted(kBody, 13, element(15, "INPUT")),
       attribute_set(15, "value", "secret4"), attribute_set(15, "type", "hidden"), removed(10), removed(15)});
  EXPECT_THAT(as_json(seal(batch).value()), Not(HasSubstr("secret")));
}

TEST(Secrets, APasswordThatWasShownStaysOneWhenSubmittingItLeavesThePage) {
  BatchEvidence batch = batch_between(page({element(10, "INPUT", {"type", "password"})}), page({}));
  batch.document = DocumentFate::Replaced;
  batch.entries[0].category = ActionCategory::TypeText;
  // Just before the action the input says that it is of type text, as it does when a page shows
  // the password. The baseline still knows it as a password input, and that decides.
  batch.entries[0].target_before = connected(10, {{"type", "text"}, {"value", "secret"}});
  EXPECT_THAT(as_json(seal(batch).value()), Not(HasSubstr("secret")));
}

TEST(Secrets, AValueIsKeptOnlyWhenASnapshotShowsThatItIsNone) {
  const auto typed_into = [](const char* type, BackendNodeId target, const char* autocomplete = "on") {
    const auto form = [&](const char* value) {
      TestNode input = element(10, "INPUT", {"type", type, "autocomplete", autocomplete});
      input.value = value;
      return page({input});
    };
    BatchEvidence batch = batch_between(form("secret"), form("secret, é"));
    // With no attributes in the target's state, only the snapshots can tell what kind of field it
    // is.
    aim(batch.entries[0], ActionCategory::TypeText, connected(target));  // Its attributes could not be read.
    batch.entries[0].typed_value = "secret!";
    return batch;
  };
  EXPECT_EQ(seal(typed_into("text", 10)).value().observation.actions[0].target_after->value, "secret, é");
  // The length counts characters and not bytes: "secret, é" has 9 characters but takes 10 bytes in
  // UTF-8.
  EXPECT_THAT(records_of(typed_into("password", 10)), ElementsAre("0: masked 9"));
  EXPECT_THAT(as_json(seal(typed_into("password", 10)).value()), Not(HasSubstr("secret")));
  // No snapshot contains node 99, so nothing shows that its value may be kept. The length is then
  // that of the typed text, "secret!", which is 7.
  EXPECT_THAT(records_of(typed_into("text", 99)), ElementsAre("0: masked 7"));
  // A field that asks the browser for a password or a one-time code is taken for a password.
  for (const char* asking : {"current-password", "username New-Password", "one-time-code"}) {
    // The attribute is read as a list of words without regard to case, so the second of two words
    // is enough.
    EXPECT_THAT(records_of(typed_into("text", 10, asking)), ElementsAre("0: masked 9")) << asking;
  }
}

TEST(Assessment, ReportsAnActionOnlyForAReason) {
  using Entry = ObservedActionEntry;
  const auto move_by = [](Entry& entry, double pixels) {
    entry.category = ActionCategory::Drag;
    entry.target_before->rect = Rect{0, 0, 5, 5};
    // Both coordinates move by the same amount, so a drag by 0.4 px covers about 0.57 px along the
    // diagonal. It is still not reported: the limit of 0.5 px applies to each axis and not to the
    // distance.
    entry.target_after->rect = Rect{pixels, pixels, 5, 5};
  };
  // Indexing with "open" adds the attribute without a value, and that alone counts as an effect.
  // It makes a failed click worth reporting, but not an action that has no outcome at all.
  const std::tuple<std::string_view, bool, std::function<void(Entry&)>> cases[] = {
      {"a delivered click", true, [](Entry&) {}},
      {"a failed click", false, [](Entry& e) { e.succeeded = false; }},
      {"a failed click with an effect", true, [](Entry& e) { e.succeeded = false, e.target_after->attrs["open"]; }},
      {"never executed", false, [](Entry& e) { e.succeeded.reset(), e.target_after->attrs["open"]; }},
      {"skipped", true, [](Entry& e) { e.succeeded.reset(), e.skip_reason = "why"; }},
      {"typing that left the value alone", false, [](Entry& e) { e.category = ActionCategory::TypeText; }},
      {"inside a closed root", true,
       [](Entry& e) { e.category = ActionCategory::Drag, e.target_boundary.host_key = "h"; }},
      {"a drag by 0.4 px", false, [&](Entry& e) { move_by(e, 0.4); }},
      {"a drag by 0.5 px", true, [&](Entry& e) { move_by(e, 0.5); }},
  };
  TestNode input = element(10, "INPUT");
  // The value is the same in both captures, so typing into this field has changed nothing.
  input.value = "as it was";
  for (const auto& [name, is_reported, arrange] : cases) {
    BatchEvidence batch = batch_between(page({input}), page({input}));
    aim(batch.entries[0], ActionCategory::Click, connected(10));
    arrange(batch.entries[0]);
    EXPECT_EQ(seal(batch).has_value(), is_reported) << name;
  }
}

// The click lands on the SUMMARY, but the state it toggles is an attribute of the DETAILS around
// it. The target's two states must show that attribute, or the click would seem to have had no
// effect.
TEST(Assessment, ATargetTakesOnTheStateThatChangedInAnAncestor) {
  const auto details = [](std::vector<std::string> attrs) {
    return page({element(10, "DETAILS", std::move(attrs), {element(11, "SUMMARY")})});
  };
  BatchEvidence batch = batch_between(details({}), details({"open", ""}), {attribute_set(10, "open", "")});
  aim(batch.entries[0], ActionCategory::Click, connected(11));
  batch.entries[0].target_node_key = "body[0]/details[0]/summary[0]";
  const ObservedAction action = seal(batch).value().observation.actions[0];
  // An entry without a value says that the attribute was not there, which differs from the empty
  // string of an open DETAILS.
  EXPECT_EQ(action.target_before->attrs, (AttributeMap{{"open", std::nullopt}}));
  EXPECT_EQ(action.target_after->attrs, (AttributeMap{{"open", ""}}));
}

TEST(ViewportContent, TellsRowsThatWereDrawnAgainFromThoseThatEntered) {
  const auto list = [](BackendNodeId id_of_second_row) {
    std::vector<TestNode> rows;
    for (int row = 0; row < 30; ++row) {
      // Only the second row changes its id between the two lists, as if it had been drawn again;
      // the other rows keep theirs.
      const BackendNodeId id = row == 1 ? id_of_second_row : 100 + row;
      rows.push_back(element(id, "DIV", {"role", "row"}, {text(200 + row, std::to_string(row))}));
      // The second row lies at 150, out of line, so that it is in view both before and after the
      // scroll.
      rows.back().box = {0, row == 1 ? 150.0 : row * 20.0, 10, 20};
    }
    return page(std::move(rows));
  };
  BatchEvidence batch = batch_between(list(101), list(999));
  batch.final_capture = snapshot_of(list(999), 100);
  batch.viewport = Viewport{100, 200};
  batch.entries[0] = {.kind = "scrollViewport",
                      .category = ActionCategory::Scroll,
                      .scroll_before = ScrollPoint{},
                      .scroll_after = ScrollPoint{.y = 100},
                      .succeeded = true};
  const auto change = std::get<Scrolled>(seal(batch).value().observation.records.at(0).change).viewport.value();
  const auto label = [](const char* wanted) { return ::testing::Field(&ViewportEntry::label, wanted); };
  // The window shows 0 to 200 at first and 100 to 300 after the scroll. Rows 0, 2, 3 and 4 lie
  // above 100 and leave, while rows 10 to 14 enter. Row 4 ends exactly at 100 and row 10 starts
  // exactly at 200, so touching the edge is not being inside. Rows 5 to 9 stay in view with their
  // ids unchanged and are not listed.
  EXPECT_THAT(change.exited, ElementsAre(label("0"), label("2"), label("3"), label("4")));
  EXPECT_THAT(change.remained_inside, ElementsAre(label("1")));
  EXPECT_EQ(change.entered.front(), (ViewportEntry{"body[0]/div[10]", "10", "row"}));
  EXPECT_EQ(change.entered_count, 5);
}

TEST(Seal, NumbersCheckpointsAndRecordsAroundTheArrivalOfAClick) {
  const TestNode before = page({element(10, "P", {"title", "old"})});
  BatchEvidence batch = batch_between(before, before, {attribute_set(10, "hover", ""), attribute_set(10, "press", "")});
  // The click arrives after the first event and before the second, which places its dispatch
  // between their records.
  batch.entries[0].arrival_sequence = 1;
  batch.entries.push_back({.ref = 2, .kind = "goBack", .skip_reason = "why"});
  const auto [observation, baseline] = seal(batch).value();

  std::vector<std::pair<std::uint64_t, CheckpointKind>> checkpoints;
  for (const Checkpoint& point : observation.checkpoints) checkpoints.emplace_back(point.sequence, point.kind);
  using enum CheckpointKind;
  using ::testing::Pair;
  // Checkpoints and records share one numbering: the numbers 4 and 6, left out here, are those of
  // the two records. The skipped action starts and ends but has no dispatch.
  EXPECT_THAT(checkpoints,
              ElementsAre(Pair(1, BaselineCommitted), Pair(2, BatchArmed), Pair(3, ActionStarted), Pair(5, Dispatch),
                          Pair(7, ActionEnded), Pair(8, ActionStarted), Pair(9, ActionEnded), Pair(10, BatchSealed)));
  EXPECT_EQ(observation.records.at(0).sequence, 4);
  EXPECT_EQ(observation.records.at(1).sequence, 6);
  EXPECT_EQ(baseline.nodes.at(0).attrs, (AttributeMap{{"title", "old"}}));
  EXPECT_EQ(baseline.node_count, 3);
  // Only the changed element is described, one of the page's three nodes.
  EXPECT_DOUBLE_EQ(baseline.coverage, 1.0 / 3);
}

// The first paragraph moves to p[1] and gets a new title and text, but is described under its old
// key with its old content. The removed paragraph is described too, and the inserted one is left
// out because it was not there at the start.
TEST(Seal, DescribesTheChangedElementsAsTheyWereAtTheStart) {
  const TestNode before = page({element(10, "P", {"title", "old"}, {text(11, "first")}), element(12, "P")});
  const TestNode after = page({element(13, "P"), element(10, "P", {"title", "new"}, {text(11, "second")})});
  const auto [observation, baseline] = seal(batch_between(before, after,
                                                          {inserted(kBody, 0, element(13, "P")), text_set(11, "second"),
                                                           attribute_set(10, "title", "new"), removed(12)}))
                                           .value();

  std::vector<std::string> described;
  for (const BaselineNode& node : baseline.nodes) {
    described.push_back(fmt::format("{} '{}' {}", node.node_key.value_or("-"), node.text.value_or(""),
                                    attribute_value(node.attrs.value_or(AttributeMap()), "title").value_or("-")));
  }
  EXPECT_THAT(described, ElementsAre("body[0]/p[0] 'first' old", "body[0]/p[1] '' -"));
}

TEST(Seal, IsCompleteOnlyWhenNothingIsMissing) {
  const std::function<void(BatchEvidence&)> gaps[] = {
      [](BatchEvidence& batch) { batch.has_lost_events = true; },
      [](BatchEvidence& batch) { batch.final_capture = nullptr; },
      [](BatchEvidence& batch) { batch.document = DocumentFate::Unknown; },
      [](BatchEvidence& batch) { batch.document = DocumentFate::Replaced; },
  };
  const BatchEvidence whole = batch_between(page({}), page({}));
  EXPECT_TRUE(conclude_batch(whole).completeness.complete);
  for (const auto& open_gap : gaps) {
    // Starts from the whole evidence each time, so that every gap is shown to be enough by itself.
    BatchEvidence batch = whole;
    open_gap(batch);
    EXPECT_FALSE(conclude_batch(batch).completeness.complete);
  }
}

TEST(Seal, WhateverItMakesCanBeSent) {
  std::vector<TestNode> rows;
  std::vector<ChangeLogEvent> events;
  for (BackendNodeId id = 10; id < 1010; ++id) {
    // JSON writes this control character as six characters and a quote as two, so the sizes sent
    // are much larger than the strings. Each URL below grows from 500,000 characters to about
    // three million.
    rows.push_back(element(id, "P", {"title", std::string(1000, '\1')}));
    events.push_back(attribute_set(id, "lang", std::string(1000, '"')));
  }
  BatchEvidence batch = batch_between(page(rows), page(rows), std::move(events));
  batch.begin_url = batch.final_url = "data:," + std::string(500'000, '\1');
  // Every entry is skipped, which is a reason to report it. Odd refs carry a host key of the full
  // permitted length, and even refs carry an empty one.
  for (ActionRef ref = 1; ref < 1000; ++ref) {
    batch.entries.push_back({.ref = ref,
                             .kind = "scrollViewport",
                             .target_boundary = {true, std::string(ref % 2 * kMaxNodeKeyUnits, '\1')},
                             .skip_reason = "why"});
  }
  // All 1000 elements have changed, but no more than 512 final nodes are kept.
  EXPECT_EQ(conclude_batch(batch).final_nodes.size(), 512);

  auto [observation, baseline] = seal(batch).value();
  // Fitting changes its argument in place and has to come before the validation, which looks at
  // the result. What is dropped on the way leaves the observation marked as incomplete.
  ASSERT_TRUE(fit_action_observation(observation));
  ASSERT_TRUE(fit_comparison_baseline(baseline));
  EXPECT_TRUE(validate_action_observation(observation));
  EXPECT_TRUE(validate_comparison_baseline(baseline));
  EXPECT_FALSE(observation.completeness.complete);
}

TEST(Dump, AppendsSortedLinesWithExplicitNulls) {
  BatchEvidence batch = batch_between(page({}), page({}));
  ObservedActionEntry& click = batch.entries[0];
  aim(click, ActionCategory::Click, connected(kBody));
  // Only the state after gets a paint, so the dump has to show one paint with a colour and one
  // that is null.
  click.target_after->paint = TargetPaint{.color = "red"};
  click.scroll_before = ScrollPoint{};
  click.scroll_after = ScrollPoint{.y = 5};
  const testing::TemporaryDirectory directory;
  const std::string path = directory.path() / "dump";

  append_dump_line(path, seal(batch).value());
  append_dump_line(path, seal(batch).value());
  // The directory does not exist, so the line cannot be written; the call must return all the same
  // and leave the other dump as it is.
  append_dump_line(directory.path() / "missing" / "dump", seal(batch).value());

  const std::string dump = testing::read_file(path);
  EXPECT_EQ(std::ranges::count(dump, '\n'), 2);
  EXPECT_THAT(dump, StartsWith(R"({"baseline":{"ambientSignatures":[],)"));
  EXPECT_THAT(dump, HasSubstr(R"("paint":{"color":"red"},"relationships":null)"));
  EXPECT_THAT(dump, HasSubstr(R"("paint":null)"));
  // A click that moved the page gets a scroll record as well, here without any viewport content.
  EXPECT_THAT(dump, HasSubstr(R"("type":"scroll","viewport":null)"));
}

}  // namespace
}  // namespace galvertine::action_observation
