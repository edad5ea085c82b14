#include "executor/handlers/type_text.h"

#include <array>

#include <fmt/format.h>

#include "async/timer.h"
#include "base/text.h"
#include "executor/embedded_scripts.h"
#include "executor/input/keyboard.h"
#include "executor/input/pointer_click.h"
#include "executor/page/target_resolution.h"
#include "executor/result_text.h"
#include "json/record.h"

namespace galvertine::executor {
namespace {

using json::defaulted;
using json::field;

constexpr std::array<std::string_view, 2> kClearingKeys = {"ControlOrMeta+a", "Backspace"};
constexpr base::Duration kPauseAfterClearing = 50ms;
constexpr std::size_t kMaxCoveredTextCharacters = 260;

struct TypeState {
  std::optional<std::string> value;
  std::string text;
  std::string scope_text;
  // The page says that the field holds a password.
  bool secret = false;
};
constexpr auto kTypeState = json::lenient_record<TypeState>(
    "TypeState", field("value", &TypeState::value), field("text", &TypeState::text),
    field("scopeText", &TypeState::scope_text), defaulted("secret", &TypeState::secret));

struct TypeVerdict {
  bool failed = false;
  std::optional<std::string> message;
};
constexpr auto kTypeVerdict = json::lenient_record<TypeVerdict>("TypeVerdict", field("failed", &TypeVerdict::failed),
                                                                field("message", &TypeVerdict::message));

// Typing goes through the locator where it can, since that survives a field that is rendered anew between two keys.
struct TypingField {
  const OwnedReference& locator;
  // Stands in where the locator does not reach, and for the editing host around the target.
  std::optional<OwnedReference> handle;

  const BridgeReference& reference() const { return handle ? handle->get() : locator.get(); }
};

ExecutorTask<TypingField> find_field(ExecutionContext& context, const actions::ExecutionTarget& target,
                                     const OwnedReference& locator) {
  if (!may_need_shadow_hosts(target)) co_return TypingField{.locator = locator};
  const ExecutorResult<OwnedReference> lookup = co_await target_element_handle(context, locator);
  if (lookup) co_return TypingField{.locator = locator};

  std::optional<OwnedReference> handle = CO_TRY(co_await resolve_through_shadow_hosts(context, target));
  if (!handle) co_return fail(lookup.error());
  co_return TypingField{locator, std::move(handle)};
}

// A paragraph of a rich-text editor takes its keys through the editor around it, and the editor is held from here on:
// clearing may remove the paragraph itself. Without an answer the target stays the field.
Task<> adopt_editing_host(ExecutionContext& context, TypingField& input) {
  ExecutorResult<std::optional<OwnedReference>> host = co_await call_for_object(
      context, input.reference(), "evaluateHandle", {protocol::bridge_function(js::kEditingHost)});
  if (host && *host && (*host)->get().kind == "ElementHandle") input.handle = **std::move(host);
}

ExecutorTask<> focus_click(ExecutionContext& context, const actions::ExecutionTarget& target,
                           const TypingField& input) {
  const ClickParameters parameters = {.offset = verified_offset(target),
                                      .discovery_scroll = target.discovery_scroll,
                                      .wrapper_aim = WrapperAim::KeepChosenPoint};
  const auto click = input.handle ? click_element : click_locator;
  CO_TRY(co_await click(context, input.reference(), parameters));
  co_return {};
}

// Backspace in an empty field is not harmless: a tag input deletes its last tag. Nor are the keys pressed before the
// focus is known to be in the field, for they would erase whatever holds it.
ExecutorTask<> clear_field(ExecutionContext& context, const BridgeReference& field) {
  const auto has_content =
      co_await read_script<bool>(context, field, js::kHasContent, {with_container_symbol(context)});
  if (has_content.value_or(false)) {
    CO_TRY(co_await check_focus(context, field));
    CO_TRY(co_await press_named_keys(context, kClearingKeys));
  }
  co_await async::sleep_for(kPauseAfterClearing);
  co_return {};
}

// A field that cannot be asked may hold a password.
Task<TypeState> read_type_state(ExecutionContext& context, const BridgeReference& field) {
  co_return (
      co_await read_script<TypeState>(context, field, js::kTypeState, {with_container_symbol(context)}, kTypeState))
      .value_or(TypeState{.secret = true});
}

// A page that cannot be asked, as when the keys made it navigate, is taken to have received them.
ExecutorTask<TypeVerdict> type_and_judge(ExecutionContext& context, const BridgeReference& field, std::string_view keys,
                                         const TypeState& before) {
  CO_TRY(co_await press_keys(context, field, keys));

  const json::Object earlier = {
      {"value", json::value_or_null(before.value)}, {"text", before.text}, {"scopeText", before.scope_text}};
  const json::Object input = with_container_symbol(context, {{"typed", keys}, {"before", earlier}});
  co_return (co_await read_script<TypeVerdict>(context, field, js::kTypeVerdict, {input}, kTypeVerdict))
      .value_or(TypeVerdict{});
}

// The text came from the service, but of a password the next decisions see the length only, as the log does.
std::string typed_text(std::string_view text, const TypeState& field) {
  if (field.secret) return fmt::format("{} characters", base::scalar_count(text));
  return fmt::format("\"{}\"", text);
}

ExecutorTask<ActionResult> type_into(ExecutionContext& context, const actions::TypeText& typing,
                                     const OwnedReference& locator) {
  TypingField input = CO_TRY(co_await find_field(context, typing.target, locator));
  if (typing.clear_first) CO_TRY(co_await focus_click(context, typing.target, input));
  co_await adopt_editing_host(context, input);
  if (typing.clear_first) CO_TRY(co_await clear_field(context, input.reference()));

  std::string_view keys = typing.text;
  const bool submits = keys.ends_with('\n');
  if (submits) keys.remove_suffix(1);

  const std::string_view label = type_target_label(typing.target);
  const TypeState before = co_await read_type_state(context, input.reference());
  const TypeVerdict verdict = CO_TRY(co_await type_and_judge(context, input.reference(), keys, before));
  if (verdict.failed) {
    co_return failed_action_result(
        fmt::format("Type did not land in \"{}\": {}", label, verdict.message.value_or("typing did not land")));
  }
  if (submits) CO_TRY(co_await press_keys(context, input.reference(), "\n"));
  co_return page_acted_result(fmt::format("Typed {} into \"{}\"", typed_text(typing.text, before), label));
}

std::string failure_text(const ExecutorError& error, std::string_view label) {
  if (error.cause() == ExecutorError::Cause::PointCovered) {
    return fmt::format("Type failed: {} — did not type into \"{}\"",
                       base::cut_scalars(error.text(), kMaxCoveredTextCharacters), label);
  }
  return fmt::format("Type failed for \"{}\": {}", label, check_actionability(error.text()));
}

}  // namespace

ExecutorTask<ActionResult> execute_type_text(ExecutionContext& context, const actions::TypeText& typing) {
  const OwnedReference locator = CO_TRY(co_await build_target_locator(context, typing.target));
  ExecutorResult<ActionResult> result = co_await type_into(context, typing, locator);
  if (result) co_return result;
  co_return failed_action_result(failure_text(result.error(), type_target_label(typing.target)));
}

}  // namespace galvertine::executor
