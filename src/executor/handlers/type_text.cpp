#include "executor/handlers/type_text.h"

#include <array>
#include <cstdint>
#include <utility>

#include <fmt/format.h>

#include "async/timer.h"
#include "base/text.h"
#include "executor/embedded_scripts.h"
#include "executor/input/keyboard.h"
#include "executor/input/pointer_click.h"
#include "executor/page/target_resolution.h"
#include "executor/result_text.h"
#include "json/record.h"
#include "json/view.h"
#include "protocol/rpc_error.h"

namespace galvertine::executor {
namespace {

using json::defaulted;
using json::field;

constexpr std::array<std::string_view, 2> kClearingKeys = {"ControlOrMeta+a", "Backspace"};
// A part of an editor is cleared by deleting its text once that alone is selected.
constexpr std::array<std::string_view, 1> kSelectionDeletingKeys = {"Backspace"};
constexpr base::Duration kPauseAfterClearing = 50ms;
constexpr std::size_t kMaxCoveredTextCharacters = 260;

struct TypeState {
  std::optional<std::string> value;
  std::string text;
  std::string scope_text;
  // Where the keys show: the field's value or text, or what its widget draws for the target.
  std::string shown;
  // The page says that the field holds a password.
  bool secret = false;
  // Of an editing host, the text that it shows, with its lines.
  std::optional<std::string> rendered;
  // What the field holds itself, where it tells, as an EditContext does whose text its widget draws.
  std::optional<std::string> held;
};
constexpr auto kTypeState = json::lenient_record<TypeState>(
    "TypeState", field("value", &TypeState::value), field("text", &TypeState::text),
    field("scopeText", &TypeState::scope_text), defaulted("shown", &TypeState::shown),
    defaulted("secret", &TypeState::secret), field("rendered", &TypeState::rendered), field("held", &TypeState::held));

struct TypeVerdict {
  bool failed = false;
  std::optional<std::string> message;
  // Only where the keys went through a field other than the target: the target does not hold the typed text alone
  // after a clearing, and what it holds now, unless that is a password.
  bool stayed = false;
  std::optional<std::string> holds;
  // The field that took the keys holds a password.
  bool secret = false;
  // The field holds something other than what the keys alone would leave there, which is not told of a password.
  bool rewritten = false;
};
constexpr auto kTypeVerdict = json::lenient_record<TypeVerdict>(
    "TypeVerdict", field("failed", &TypeVerdict::failed), field("message", &TypeVerdict::message),
    defaulted("stayed", &TypeVerdict::stayed), field("holds", &TypeVerdict::holds),
    defaulted("secret", &TypeVerdict::secret), defaulted("rewritten", &TypeVerdict::rewritten));

// Typing goes through the element that the check found to stand for the target: its locator, used again, may find
// another row's field by then.
struct TypingField {
  const TargetElement& found;
  // Stands in where the locator does not reach, for the editing host around the target, and for the part of the widget
  // that draws the target when the widget's own field takes the keys.
  std::optional<OwnedReference> handle;
  // The keys go through a field of the widget that draws the target.
  bool through_widget = false;
  // What the field found under the shadow hosts was held to, for the click that focuses it.
  std::optional<TargetIdentity> walked;
  // The target is a part of the editor that takes its keys, as a paragraph or a list item is: a clearing takes what
  // the part holds, and nothing else of the editor. Its handle, where that is not the element found.
  bool editor_part = false;
  std::optional<OwnedReference> part_handle;

  const BridgeReference& reference() const { return handle ? handle->get() : found.element->get(); }
  const BridgeReference& part() const { return part_handle ? part_handle->get() : found.element->get(); }
};

ExecutorTask<TypingField> find_field(ExecutionContext& context, const actions::ExecutionTarget& target,
                                     const TargetElement& found) {
  if (found.element) co_return TypingField{.found = found};
  if (!may_need_shadow_hosts(target)) co_return fail(found.element.error());

  std::optional<HeldElement> walked = CO_TRY(co_await resolve_through_shadow_hosts(context, target));
  if (!walked) co_return fail(found.element.error());
  co_return TypingField{.found = found, .handle = std::move(walked->element), .walked = std::move(walked->identity)};
}

// A focus click that puts a field in the place of the target, as a list does that opens an editor over the name
// clicked, takes the target from the page, and no widget around it is left to take the keys: the field that the click
// focused is typed into from here on, and only while it holds the focus. Without an answer the target stays the field,
// and the focus check fails on it.
Task<> adopt_field_in_place(ExecutionContext& context, TypingField& input) {
  ExecutorResult<std::optional<OwnedReference>> field =
      co_await element_from_script(context, input.reference(), js::kFieldInPlace, {with_container_symbol(context)});
  if (field && *field) {
    input.handle = **std::move(field);
    input.walked.reset();
    input.editor_part = false;
  }
}

// A paragraph of a rich-text editor takes its keys through the editor around it, and the editor is held from here on:
// an editor may draw the paragraph anew with each key. The paragraph is kept for its clearing. Without an answer the
// target stays the field.
Task<> adopt_editing_host(ExecutionContext& context, TypingField& input) {
  ExecutorResult<std::optional<OwnedReference>> host =
      co_await element_from_script(context, input.reference(), js::kEditingHost);
  if (host && *host) {
    input.part_handle = std::exchange(input.handle, **std::move(host));
    input.walked.reset();
    input.editor_part = true;
  }
}

// An editor takes its keys through a field of its own beside the lines that it draws, and the part of the widget that
// draws the target is held from here on, for the widget may draw the target anew with each key. Where the page does not
// tell, nothing is cleared or typed: the keys, checked against the target alone, could clear the target away with what
// the widget draws, and then find nothing to check the focus against.
ExecutorTask<> adopt_widget(ExecutionContext& context, TypingField& input) {
  ExecutorResult<std::optional<OwnedReference>> region =
      co_await element_from_script(context, input.reference(), js::kWidgetOfFocus, {with_container_symbol(context)});
  if (!region)
    co_return fail(ExecutorError::message("could not read where the keys would go: " + region.error().text()));
  if (*region) {
    input.handle = **std::move(region);
    input.walked.reset();
    input.through_widget = true;
    input.editor_part = false;
  }
  co_return {};
}

// A field of the target's widget that holds the focus before the click is the field only if the click gives the focus
// to it again; else the keys would go to a field that the page left focused near the target. Where the click leaves
// the focus nowhere, and a person's would have left it in that field, the field has it back, whatever the click did.
ExecutorTask<> focus_click(ExecutionContext& context, const actions::ExecutionTarget& target,
                           const TypingField& input) {
  CO_TRY(co_await run_script(context, input.reference(), js::kReleaseFocus, {with_container_symbol(context)}));
  const ClickParameters parameters = {.offset = verified_offset(target),
                                      .discovery_scroll = target.discovery_scroll,
                                      .wrapper_aim = WrapperAim::KeepChosenPoint,
                                      .identity = input.walked,
                                      .document = ElementDocument::of(target)};
  const ExecutorResult<ClickAim> clicked = input.handle
                                               ? co_await click_element(context, *input.handle, parameters)
                                               : co_await click_target(context, input.found, target, parameters);
  // The page may have gone with the click; the field goes with it then.
  (void)co_await run_script(context, input.reference(), js::kRestoreFocus, {with_container_symbol(context)});
  if (!clicked) co_return fail(clicked.error());
  co_return {};
}

// With `around`, what stood around the part of an editor that was cleared by itself (`select_part.js`), the state
// tells what that part holds.
ExecutorTask<TypeState> read_type_state(ExecutionContext& context, const BridgeReference& field,
                                        const std::optional<json::Value>& around = std::nullopt) {
  json::Object input = with_container_symbol(context);
  if (around) input["around"] = *around;
  return read_script<TypeState>(context, field, js::kTypeState, {std::move(input)}, kTypeState);
}

// What a clearing did: whether the keys were pressed, and what the target showed before them, where that was read,
// for the verdict to tell whether the old text went; and of a part of an editor cleared by itself, what stood around
// it, which the editor must hold still.
struct Clearance {
  bool pressed = false;
  std::optional<std::string> shown_before;
  std::optional<json::Value> around;
};

// How a part of an editor is to be cleared: as the whole editor, where it holds all of the editor's text; not at all,
// where it holds none; or by itself, its text selected, with what stood around it.
struct PartSelection {
  enum class Kind : std::uint8_t { Whole, Empty, Selected } kind = Kind::Whole;
  json::Value around;
};

// Selects the text of a part of the editor that holds the focus. An editor that took the selection for a wider one
// fails the typing before anything is deleted, as does a page that does not say what it selected.
ExecutorTask<PartSelection> select_part(ExecutionContext& context, const BridgeReference& part) {
  const ExecutorResult<json::Value> answer = co_await read_script<json::Value>(context, part, js::kSelectPart);
  if (!answer) {
    co_return fail(ExecutorError::message(fmt::format(
        "could not select the text of the target: {}; nothing was cleared or typed", answer.error().text())));
  }
  const json::View view = *answer;
  if (view["whole"].is_true()) co_return PartSelection{.kind = PartSelection::Kind::Whole};
  if (view["empty"].is_true()) co_return PartSelection{.kind = PartSelection::Kind::Empty};
  if (view["gone"].is_true()) {
    co_return fail(ExecutorError::message(
        "the target was no longer a part of the editor when it was to be cleared; nothing was cleared or typed"));
  }
  if (view["widened"].is_true() || !view["around"].object()) {
    co_return fail(
        ExecutorError::message("the editor would not select the text of the target alone, so clearing it "
                               "would have removed more; nothing was cleared or typed"));
  }
  co_return PartSelection{.kind = PartSelection::Kind::Selected, .around = view["around"].copy()};
}

// Deletes the selected text of a part of an editor, and fails unless the editor still holds what stood around it. A
// check that cannot be made fails as well.
ExecutorTask<> delete_selected_part(ExecutionContext& context, const BridgeReference& field,
                                    const json::Value& around) {
  CO_TRY(co_await press_named_keys(context, kSelectionDeletingKeys));
  const ExecutorResult<bool> kept =
      co_await read_script<bool>(context, field, js::kKeepsAround, {json::Object{{"around", around}}});
  if (!kept) {
    co_return fail(ExecutorError::message(fmt::format(
        "could not read whether the editor kept its text around the target as that was cleared: {}; nothing was typed",
        kept.error().text())));
  }
  if (!*kept) {
    co_return fail(
        ExecutorError::message("clearing the target also removed text of the editor around it; nothing was typed"));
  }
  co_return {};
}

// Clears as a person does, with select-all and delete sent to the element that takes the keys. A part of an editor is
// cleared by itself: select-all would take the whole editor. Backspace in an empty field is not harmless: a tag input
// deletes its last tag. Nor are the keys pressed before the focus is known to be in the field, for they would erase
// whatever holds it.
ExecutorTask<Clearance> clear_field(ExecutionContext& context, const TypingField& input) {
  const BridgeReference& field = input.reference();
  const auto has_content =
      co_await read_script<bool>(context, field, js::kHasContent, {with_container_symbol(context)});
  Clearance clearance;
  if (has_content.value_or(false)) {
    const ExecutorResult<TypeState> before = co_await read_type_state(context, field);
    CO_TRY(co_await check_focus(context, field));
    const PartSelection selection =
        input.editor_part ? CO_TRY(co_await select_part(context, input.part())) : PartSelection{};
    switch (selection.kind) {
      case PartSelection::Kind::Whole: CO_TRY(co_await press_named_keys(context, kClearingKeys)); break;
      case PartSelection::Kind::Selected:
        CO_TRY(co_await delete_selected_part(context, field, selection.around));
        break;
      case PartSelection::Kind::Empty: break;
    }
    if (selection.kind != PartSelection::Kind::Empty) {
      clearance = {.pressed = true, .shown_before = before ? std::optional(before->shown) : std::nullopt};
    }
    if (selection.kind == PartSelection::Kind::Selected) clearance.around = selection.around;
  }
  co_await async::sleep_for(kPauseAfterClearing);
  co_return clearance;
}

// What a failed typing leaves of the old text, for the model to know that the field is empty now: told only where the
// field was seen empty once the clearing keys were pressed.
enum class Clearing : std::uint8_t { None, Emptied, Unseen };

Clearing clearing_seen(bool cleared, const ExecutorResult<TypeState>& after_clearing) {
  if (!cleared) return Clearing::None;
  if (!after_clearing) return Clearing::Unseen;
  const TypeState& state = *after_clearing;
  const bool empty = base::is_blank(state.shown) && (!state.value || state.value->empty());
  return empty ? Clearing::Emptied : Clearing::None;
}

std::string_view clearing_note(Clearing clearing) {
  switch (clearing) {
    case Clearing::Emptied: return "; the old text was cleared";
    case Clearing::Unseen: return "; the old text may have been cleared";
    case Clearing::None: break;
  }
  return {};
}

// What the clearing did, where the target was cleared, tells what the target showed before it and what stood around
// the part of an editor that it cleared by itself.
Task<ExecutorResult<TypeVerdict>> judge(ExecutionContext& context, const BridgeReference& field, std::string_view keys,
                                        const TypeState& before, bool replacing, const Clearance& clearance) {
  json::Object earlier = {{"value", json::value_or_null(before.value)},
                          {"text", before.text},
                          {"scopeText", before.scope_text},
                          {"shown", before.shown}};
  if (before.rendered) earlier["rendered"] = *before.rendered;
  if (before.held) earlier["held"] = *before.held;
  json::Object input = with_container_symbol(context, {{"typed", keys}, {"before", std::move(earlier)}});
  if (replacing) input["replacing"] = true;
  if (clearance.shown_before) input["clearedFrom"] = *clearance.shown_before;
  if (clearance.around) input["around"] = *clearance.around;
  co_return co_await read_script<TypeVerdict>(context, field, js::kTypeVerdict, {input}, kTypeVerdict);
}

std::string failure_text(const ExecutorError& error, std::string_view label) {
  if (error.cause() == ExecutorError::Cause::PointCovered) {
    return fmt::format("Type failed: {} — did not type into \"{}\"",
                       base::cut_scalars(error.text(), kMaxCoveredTextCharacters), label);
  }
  return fmt::format("Type failed for \"{}\": {}", label, check_actionability(error.text()));
}

// The text came from the service, but of a password the next decisions see the length only, as the log does.
std::string typed_text(std::string_view text, bool secret) {
  if (secret) return fmt::format("{} characters", base::scalar_count(text));
  return fmt::format("\"{}\"", text);
}

// What the target now holds, where the page kept something other than the keys or they went through a widget's own
// field, for the model to see what became of them. Of a field that held a password before the keys or after them,
// only that it holds something else.
std::string holding(const TypeVerdict& verdict, bool secret) {
  if (verdict.holds && !secret) return fmt::format("; it now holds \"{}\"", *verdict.holds);
  return verdict.holds || verdict.rewritten ? "; it now holds something else" : std::string();
}

// Where the keys that were typed before typing stopped went.
std::string typed_before_stop(const KeyProgress& progress, std::string_view keys, std::string_view label) {
  const std::string where = progress.field.empty()
                                ? fmt::format("\"{}\"", label)
                                : fmt::format("the field \"{}\" of the widget of \"{}\"", progress.field, label);
  const std::string owner = progress.focus_owner.empty()
                                ? std::string()
                                : fmt::format("; the focus is now in the field \"{}\"", progress.focus_owner);
  return fmt::format("{} of {} characters had been typed into {}{}", progress.characters, base::scalar_count(keys),
                     where, owner);
}

ExecutorTask<ActionResult> type_into(ExecutionContext& context, const actions::TypeText& typing,
                                     const TargetElement& found, Clearing& clearing) {
  TypingField input = CO_TRY(co_await find_field(context, typing.target, found));
  if (typing.clear_first) CO_TRY(co_await focus_click(context, typing.target, input));
  co_await adopt_editing_host(context, input);
  CO_TRY(co_await adopt_widget(context, input));
  if (typing.clear_first && !input.through_widget) co_await adopt_field_in_place(context, input);
  Clearance clearance;
  if (typing.clear_first) clearance = CO_TRY(co_await clear_field(context, input));

  std::string_view keys = typing.text;
  const bool submits = keys.ends_with('\n');
  if (submits) keys.remove_suffix(1);

  const std::string_view label = type_target_label(typing.target);
  // A field that cannot be asked may hold a password.
  const ExecutorResult<TypeState> seen_before = co_await read_type_state(context, input.reference(), clearance.around);
  const TypeState before = seen_before.value_or(TypeState{.secret = true});
  clearing = clearing_seen(clearance.pressed, seen_before);
  // A field that the page renders anew as the keys go in is followed into its new element, where that alone stands for
  // the target; the rest of the action is made on it.
  const std::optional<json::Object> perceived =
      perceived_target(typing.target, perceived_place(context, typing.target).value_or(std::nullopt));
  KeyProgress progress;
  const ExecutorResult<> typed = co_await press_keys(context, input.reference(), keys, progress, perceived);
  if (progress.replacement) input.handle = *std::move(progress.replacement);
  if (!typed && progress.characters == 0) co_return fail(typed.error());
  if (!typed) {
    ActionResult stopped = failed_action_result(
        fmt::format("{}; {}", failure_text(typed.error(), label), typed_before_stop(progress, keys, label)));
    stopped.page_acted = true;
    co_return stopped;
  }

  // A page that the keys made navigate cannot be asked, and is taken to have received them. Not for a replacement
  // through a widget's field: that is not claimed unseen. Nor is anything known of a field that took the focus on the
  // way, which may hold a password. A page that cannot be asked for any other reason confirms nothing, and neither
  // does a verdict against a state that could not be read before the keys.
  const ExecutorResult<TypeVerdict> judged =
      co_await judge(context, input.reference(), keys, before, typing.clear_first, clearance);
  const bool through_widget = input.through_widget || !progress.field.empty();
  const TypeVerdict verdict = judged.value_or(TypeVerdict{.secret = !progress.field.empty()});
  const bool secret = before.secret || verdict.secret;
  const bool navigated = !judged && protocol::mentions_navigation_race(judged.error().text());
  const bool unjudged = judged ? !seen_before && !verdict.failed : !navigated;
  if (unjudged || (!judged && typing.clear_first && through_widget)) {
    const std::string_view unknown = typing.clear_first && through_widget ? "it replaced the old text" : "it landed";
    ActionResult unseen = failed_action_result(fmt::format("Typed {} into \"{}\", but whether {} could not be read",
                                                           typed_text(keys, secret), label, unknown));
    unseen.page_acted = true;
    co_return unseen;
  }
  if (verdict.failed) {
    co_return failed_action_result(
        fmt::format("Type did not land in \"{}\": {}", label, verdict.message.value_or("typing did not land")));
  }
  if (verdict.stayed) {
    // This result says itself what became of the old text.
    clearing = Clearing::None;
    ActionResult kept = failed_action_result(fmt::format("Typed {} into \"{}\", but the old text stayed{}",
                                                         typed_text(keys, secret), label, holding(verdict, secret)));
    kept.page_acted = true;
    co_return kept;
  }
  if (submits) CO_TRY(co_await press_keys(context, input.reference(), "\n"));
  co_return page_acted_result(
      fmt::format("Typed {} into \"{}\"{}", typed_text(typing.text, secret), label, holding(verdict, secret)));
}

}  // namespace

ExecutorTask<ActionResult> execute_type_text(ExecutionContext& context, const actions::TypeText& typing) {
  const TargetElement found = CO_TRY(co_await find_target_element(context, typing.target));
  Clearing clearing = Clearing::None;
  ExecutorResult<ActionResult> typed = co_await type_into(context, typing, found, clearing);
  ActionResult result =
      typed ? *std::move(typed) : failed_action_result(failure_text(typed.error(), type_target_label(typing.target)));
  if (!result.success) result.message += clearing_note(clearing);
  co_return result;
}

}  // namespace galvertine::executor
