#include "executor/handlers/select_option.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "async/timer.h"
#include "base/time.h"
#include "browser_assets/page_scripts.h"
#include "executor/embedded_scripts.h"
#include "executor/handlers/option_matching.h"
#include "executor/page/target_resolution.h"
#include "executor/result_text.h"
#include "json/record.h"
#include "protocol/rpc_error.h"

namespace galvertine::executor {
namespace {

using json::defaulted;
using json::field;

constexpr auto kSelectState = json::lenient_record<SelectState>("SelectState", field("value", &SelectState::value),
                                                                field("selected", &SelectState::selected));
constexpr auto kOptionEntry = json::lenient_record<SelectOptionEntry>(
    "SelectOptionEntry", field("text", &SelectOptionEntry::text), field("value", &SelectOptionEntry::value));

// The error is the action's whole message.
using Selection = Result<void, std::string>;

// As long as Playwright's own choice waits for a select to show, enable and fill itself, which this one replaces.
constexpr base::Duration kChoiceTimeout = 2000ms;
constexpr base::Duration kChoiceRetryInterval = 100ms;

// The element that the choice is made in, and what it is held to until the choice is made.
struct ChoiceTarget {
  const BridgeReference& element;
  const std::optional<TargetIdentity>& identity;
};

// One attempt at a choice, made in the page call that checks that the element still stands for its target.
struct ChoiceAnswer {
  bool chosen = false;
  // The element stood for its target no more, or could not be checked: nothing was chosen.
  std::optional<SeenTarget> withheld;
  // Why the select cannot take the choice yet.
  std::optional<std::string> pending;
  // Why it never will.
  std::optional<std::string> refused;
};

constexpr auto kChoiceAnswer = json::lenient_record<ChoiceAnswer>(
    "ChoiceAnswer", defaulted("chosen", &ChoiceAnswer::chosen),
    field("withheld", &ChoiceAnswer::withheld, read_seen_target), field("pending", &ChoiceAnswer::pending),
    field("refused", &ChoiceAnswer::refused));

// Nothing when the element is not a select.
ExecutorTask<std::optional<SelectState>> read_select_state(ExecutionContext& context, const BridgeReference& element) {
  return read_script<std::optional<SelectState>>(context, element, js::kSelectState, {}, kSelectState);
}

ExecutorError withheld_choice(const ChoiceTarget& target, const SeenTarget& seen) {
  if (!target.identity) return ExecutorError::unexpected_result("a choice held to no target was withheld");
  return changed_as_acted_on(*target.identity, ChangeSeen::AtChoice, seen, ExecutorError::Cause::TargetChanged);
}

// Chooses the options that `choice` asks for, a list of values or labels or of {label} or {index}, as Playwright's
// choice does, waiting a while for a select that cannot take it yet. The check that the element still stands for its
// target is made in the same page call that makes the choice: a node that the page gave to another row since the
// lookup is not chosen in, and nothing else is tried.
ExecutorTask<> select(ExecutionContext& context, const ChoiceTarget& target, json::Array choice) {
  static const std::string script = browser_assets::with_container_symbol(js::kChooseOptions);
  const json::Value identity = target.identity ? json::Value(target.identity->check) : json::Value();
  const json::Object input = with_container_symbol(context, {{"choice", std::move(choice)}, {"identity", identity}});
  const base::Instant deadline = base::from_now(kChoiceTimeout);
  for (;;) {
    const ChoiceAnswer answer =
        CO_TRY(co_await read_script<ChoiceAnswer>(context, target.element, script, {input}, kChoiceAnswer));
    if (answer.chosen) co_return {};
    if (answer.withheld) co_return fail(withheld_choice(target, *answer.withheld));
    if (answer.refused) co_return fail(ExecutorError::message(*answer.refused));
    if (base::now() >= deadline) {
      co_return fail(ExecutorError::message(
          fmt::format("{} (waited {} ms)", answer.pending.value_or("not choosable"), base::to_millis(kChoiceTimeout))));
    }
    co_await async::sleep_for(kChoiceRetryInterval);
  }
}

bool was_withheld(const ExecutorResult<>& outcome) {
  return !outcome && outcome.error().cause() == ExecutorError::Cause::TargetChanged;
}

json::Value by_label(const std::string& label) {
  return json::Object{{"label", label}};
}

Task<Selection> select_several(ExecutionContext& context, const ChoiceTarget& target,
                               const std::vector<std::string>& values) {
  const ExecutorResult<> by_value = co_await select(context, target, json::array_of(values));
  if (by_value) co_return {};
  if (was_withheld(by_value)) co_return fail("Multi-select failed: " + by_value.error().text());
  const ExecutorResult<> outcome = co_await select(context, target, json::array_of(values, by_label));
  if (!outcome) co_return fail("Multi-select failed: " + outcome.error().text());
  co_return {};
}

Task<Selection> select_one(ExecutionContext& context, const ChoiceTarget& target, const std::string& value) {
  for (json::Value choice : {json::Value(value), by_label(value)}) {
    const ExecutorResult<> outcome = co_await select(context, target, json::Array{std::move(choice)});
    if (outcome) co_return {};
    if (was_withheld(outcome)) co_return fail("Select failed: " + outcome.error().text());
  }

  // Options that cannot be read are not known to lack a match.
  const ExecutorResult<std::vector<SelectOptionEntry>> read =
      co_await read_script<std::vector<SelectOptionEntry>>(context, target.element, js::kOptionList, {}, kOptionEntry);
  if (!read) co_return fail("Select failed: could not read its options: " + read.error().text());
  const std::vector<SelectOptionEntry>& options = *read;
  const std::optional<std::size_t> index = find_loose_match(options, value);
  if (!index) co_return fail(fmt::format("Select failed: No option matching \"{}\"", value));

  // An empty value would pick the placeholder.
  const std::string& matched = options[*index].value;
  json::Value choice = matched.empty() ? json::Value(json::Object{{"index", *index}}) : json::Value(matched);
  const ExecutorResult<> outcome = co_await select(context, target, json::Array{std::move(choice)});
  if (!outcome) co_return fail("Select failed: " + outcome.error().text());
  co_return {};
}

constexpr std::string_view kUnreadSelection = "whether the selection took effect could not be read";

// Why a selection is not known to have taken effect.
struct Unlanded {
  std::string reason;
  // The select could not be read: the choice may well have been made.
  bool unread = false;
};

// Nothing when the selection took effect, or when the element is no select, as a label through whose control the
// choice was made. A select that cannot be read after the choice confirms nothing, unless the choice took the page
// elsewhere; one that could not be read before is judged by what it shows after.
Task<std::optional<Unlanded>> verify_select_landed(ExecutionContext& context, const BridgeReference& element,
                                                   const ExecutorResult<std::optional<SelectState>>& before,
                                                   const std::vector<std::string>& requested) {
  if (before && !*before) co_return std::nullopt;
  const ExecutorResult<std::optional<SelectState>> after = co_await read_select_state(context, element);
  if (!after && protocol::mentions_navigation_race(after.error().text())) co_return std::nullopt;
  if (!after) co_return Unlanded{std::string(kUnreadSelection), true};
  if (!*after) co_return std::nullopt;
  if (!before) {
    if (!select_unchanged_reason(**after, **after, requested)) co_return std::nullopt;
    co_return Unlanded{std::string(kUnreadSelection), true};
  }
  std::optional<std::string> reason = select_unchanged_reason(**before, **after, requested);
  if (!reason) co_return std::nullopt;
  co_return Unlanded{*std::move(reason)};
}

}  // namespace

ExecutorTask<ActionResult> execute_select_option(ExecutionContext& context, const actions::SelectOption& selection) {
  TargetElement found = CO_TRY(co_await find_target_element(context, selection.target));
  // Its state is read from the element itself: after a choice that took the page elsewhere, the locator would wait
  // for a select that is gone, where the element tells that its document was replaced.
  const OwnedReference element = CO_TRY(std::move(found.element));
  const ExecutorResult<std::optional<SelectState>> before = co_await read_select_state(context, element);

  const bool several = selection.values && !selection.values->empty();
  const std::vector<std::string> requested = several ? *selection.values : std::vector{selection.value.value_or("")};
  // The choice is made on that one element: the locator would find its element anew on each attempt of a loose match,
  // seconds after the check, by then perhaps in another row.
  const ChoiceTarget target = {element, found.identity};
  Task<Selection> attempt =
      several ? select_several(context, target, requested) : select_one(context, target, requested.front());
  if (const Selection outcome = co_await std::move(attempt); !outcome) co_return failed_action_result(outcome.error());

  const std::string_view label = target_label(selection.target, kShortLabelCharacters);
  if (const std::optional<Unlanded> unlanded = co_await verify_select_landed(context, element, before, requested)) {
    ActionResult result =
        failed_action_result(fmt::format("Select did not land in \"{}\": {}", label, unlanded->reason));
    result.page_acted = unlanded->unread;
    co_return result;
  }
  co_return page_acted_result(
      several ? fmt::format("Selected {} options [{}] in \"{}\"", requested.size(), fmt::join(requested, ", "), label)
              : fmt::format("Selected \"{}\" in \"{}\"", requested.front(), label));
}

}  // namespace galvertine::executor
