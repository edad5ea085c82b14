#include "executor/handlers/select_option.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "executor/embedded_scripts.h"
#include "executor/handlers/option_matching.h"
#include "executor/page/target_resolution.h"
#include "executor/result_text.h"
#include "json/record.h"
#include "protocol/rpc_error.h"

namespace galvertine::executor {
namespace {

using json::field;

constexpr auto kSelectState = json::lenient_record<SelectState>("SelectState", field("value", &SelectState::value),
                                                                field("selected", &SelectState::selected));
constexpr auto kOptionEntry = json::lenient_record<SelectOptionEntry>(
    "SelectOptionEntry", field("text", &SelectOptionEntry::text), field("value", &SelectOptionEntry::value));

// The error is the action's whole message.
using Selection = Result<void, std::string>;

// Nothing when the element is not a select.
ExecutorTask<std::optional<SelectState>> read_select_state(ExecutionContext& context, const BridgeReference& element) {
  return read_script<std::optional<SelectState>>(context, element, js::kSelectState, {}, kSelectState);
}

ExecutorTask<> select(ExecutionContext& context, const BridgeReference& element, protocol::BridgeValue choice) {
  return invoke_method(context, element, "selectOption", {std::move(choice), short_timeout_options()});
}

json::Object by_label(const std::string& label) {
  return {{"label", label}};
}

Task<Selection> select_several(ExecutionContext& context, const BridgeReference& element,
                               const std::vector<std::string>& values) {
  if (co_await select(context, element, json::array_of(values))) co_return {};
  const ExecutorResult<> outcome = co_await select(context, element, json::array_of(values, by_label));
  if (!outcome) co_return fail("Multi-select failed: " + outcome.error().text());
  co_return {};
}

Task<Selection> select_one(ExecutionContext& context, const BridgeReference& element, const std::string& value) {
  if (co_await select(context, element, value)) co_return {};
  if (co_await select(context, element, by_label(value))) co_return {};

  // Options that cannot be read are not known to lack a match.
  const ExecutorResult<std::vector<SelectOptionEntry>> read =
      co_await read_script<std::vector<SelectOptionEntry>>(context, element, js::kOptionList, {}, kOptionEntry);
  if (!read) co_return fail("Select failed: could not read its options: " + read.error().text());
  const std::vector<SelectOptionEntry>& options = *read;
  const std::optional<std::size_t> index = find_loose_match(options, value);
  if (!index) co_return fail(fmt::format("Select failed: No option matching \"{}\"", value));

  // An empty value would pick the placeholder.
  const std::string& matched = options[*index].value;
  const json::Value choice = matched.empty() ? json::Value(json::Object{{"index", *index}}) : json::Value(matched);
  const ExecutorResult<> outcome = co_await select(context, element, choice);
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

// Nothing when the selection took effect, or when the element is no select, as a label through which Playwright chose
// in its control. A select that cannot be read after the choice confirms nothing, unless the choice took the page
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
  Task<Selection> attempt =
      several ? select_several(context, element, requested) : select_one(context, element, requested.front());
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
