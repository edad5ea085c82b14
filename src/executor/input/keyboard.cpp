#include "executor/input/keyboard.h"

#include "base/text.h"
#include "executor/embedded_scripts.h"
#include "executor/input/human_timing.h"
#include "json/view.h"

namespace galvertine::executor {
namespace {

constexpr MillisecondRange kKeyHoldTime = {45, 110};
constexpr MillisecondRange kPauseBetweenKeys = {35, 165};

ExecutorTask<> type_character(ExecutionContext& context, const BridgeReference& keyboard, std::string_view character) {
  const std::string_view key = character == "\n" ? "Enter" : character;
  if (co_await invoke_method(context, keyboard, "press", {key, json::Object{{"delay", kKeyHoldTime.draw()}}})) {
    co_return {};
  }
  // Playwright knows the keys of a US layout only.
  co_return co_await invoke_method(context, keyboard, "insertText", {character});
}

// Where the focus is: in the element, or in the field of its widget that `field` names; or elsewhere, in the field that
// `elsewhere` names, if it takes text.
struct FocusOwner {
  bool held = false;
  std::string field;
  std::string elsewhere;
};

ExecutorTask<FocusOwner> read_focus(ExecutionContext& context, const BridgeReference& element) {
  const json::Value answer =
      CO_TRY(co_await read_script<json::Value>(context, element, js::kHoldsFocus, {with_container_symbol(context)}));
  const json::View view = answer;
  if (const auto field = view.string()) co_return FocusOwner{.held = true, .field = std::string(*field)};
  if (const auto elsewhere = view["elsewhere"].string()) co_return FocusOwner{.elsewhere = std::string(*elsewhere)};
  co_return FocusOwner{.held = CO_TRY(decode_action_result_value<bool>(answer))};
}

ExecutorError focus_lost() {
  return ExecutorError::message("typing target lost composed focus before input completed");
}

// The field that took the focus from `element` where it alone stands for the perceived target, as the field that a
// framework mounts anew on an update does; nothing where the page does not say so.
Task<std::optional<OwnedReference>> focused_stand_in(ExecutionContext& context, const BridgeReference& element,
                                                     const json::Object& perceived) {
  co_return (
      co_await element_from_script(context, element, js::kFocusedStandIn, {with_container_symbol(context, perceived)}))
      .value_or(std::nullopt);
}

// The field that the page put in the place of `element` once `element` left the page, where the focus that the press on
// `element` gave went on into it, as a grid does that draws an editing cell of its own in place of the cell on the
// first key; nothing while `element` is in the page, or where the field stands elsewhere (see field_in_place.js).
Task<std::optional<OwnedReference>> field_in_place(ExecutionContext& context, const BridgeReference& element) {
  co_return (co_await element_from_script(context, element, js::kFieldInPlace, {with_container_symbol(context)}))
      .value_or(std::nullopt);
}

}  // namespace

ExecutorTask<> check_focus(ExecutionContext& context, const BridgeReference& element) {
  const FocusOwner owner = CO_TRY(co_await read_focus(context, element));
  if (!owner.held) co_return fail(focus_lost());
  co_return {};
}

ExecutorTask<> press_keys(ExecutionContext& context, const BridgeReference& element, std::string_view text,
                          KeyProgress& progress, const std::optional<json::Object>& perceived) {
  const OwnedReference keyboard = CO_TRY(co_await get_page_property(context, "keyboard"));
  while (!text.empty()) {
    const std::string_view character = base::cut_scalars(text, 1);
    text.remove_prefix(character.size());

    const BridgeReference& field = progress.replacement ? progress.replacement->get() : element;
    FocusOwner owner = CO_TRY(co_await read_focus(context, field));
    if (!owner.held && !owner.elsewhere.empty()) {
      std::optional<OwnedReference> replacement;
      if (perceived) replacement = co_await focused_stand_in(context, field, *perceived);
      if (!replacement) replacement = co_await field_in_place(context, field);
      if (replacement) {
        progress.replacement = std::move(replacement);
        owner = FocusOwner{.held = true};
      }
    }
    if (!owner.held) {
      progress.focus_owner = std::move(owner.elsewhere);
      co_return fail(focus_lost());
    }
    CO_TRY(co_await type_character(context, keyboard, character));
    ++progress.characters;
    if (!owner.field.empty()) progress.field = std::move(owner.field);
    co_await pause_for(kPauseBetweenKeys);
  }
  co_return {};
}

ExecutorTask<> press_keys(ExecutionContext& context, const BridgeReference& element, std::string_view text) {
  KeyProgress progress;
  co_return co_await press_keys(context, element, text, progress);
}

ExecutorTask<> press_named_keys(ExecutionContext& context, std::span<const std::string_view> keys,
                                base::Duration pause) {
  const OwnedReference keyboard = CO_TRY(co_await get_page_property(context, "keyboard"));
  for (const std::string_view key : keys) {
    CO_TRY(co_await invoke_method(context, keyboard, "press", {key}));
    co_await async::sleep_for(pause);
  }
  co_return {};
}

}  // namespace galvertine::executor
