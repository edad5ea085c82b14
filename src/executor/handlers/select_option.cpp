#include "executor/handlers/select_option.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "executor/embedded_scripts.h"
#include "executor/handlers/option_matching.h"
#include "executor/page/target_resolution.h"
#include "executor/result_text.h"
#include "json/record.h"

namespace galvertine::executor {
namespace {

using json::field;

constexpr auto kSelectState = json::lenient_record<SelectState>("SelectState", field("value", &SelectState::value),
                                                                field("selected", &SelectState::selected));
constexpr auto kOptionEntry = json::lenient_record<SelectOptionEntry>(
    "SelectOptionEntry", field("text", &SelectOptionEntry::text), field("value", &SelectOptionEntry::value));

// The error is the action's whole message.
using Selection = Result<void, std::string>;

// Nothing when the element is not a select or cannot be read.
Task<std::optional<SelectState>> read_select_state(ExecutionContext& context, const BridgeReference& locator) {
  co_return (co_await read_script<std::optional<SelectState>>(context, locator, js::kSelectState, {}, kSelectState))
      .value_or(std::nullopt);
}

ExecutorTask<> select(ExecutionContext& context, const BridgeReference& locator, protocol::BridgeValue choice) {
  return invoke_method(context, locator, "selectOption", {std::move(choice), short_timeout_options()});
}

json::Object by_label(const std::string& label) {
  return {{"label", label}};
}

Task<Selection> select_several(ExecutionContext& context, const BridgeReference& locator,
                               const std::vector<std::string>& values) {
  if (co_await select(context, locator, json::array_of(values))) co_return {};
  const ExecutorResult<> outcome = co_await select(context, locator, json::array_of(values, by_label));
  if (!outcome) co_return fail("Multi-select failed: " + outcome.error().text());
  co_return {};
}

Task<Selection> select_one(ExecutionContext& context, const BridgeReference& locator, const std::string& value) {
  if (co_await select(context, locator, value)) co_return {};
  if (co_await select(context, locator, by_label(value))) co_return {};

  using Options = std::vector<SelectOptionEntry>;
  const Options options =
      (co_await read_script<Options>(context, locator, js::kOptionList, {}, kOptionEntry)).value_or(Options{});
  const std::optional<std::size_t> index = find_loose_match(options, value);
  if (!index) co_return fail(fmt::format("Select failed: No option matching \"{}\"", value));

  // An empty value would pick the placeholder.
  const std::string& matched = options[*index].value;
  const json::Value choice = matched.empty() ? json::Value(json::Object{{"index", *index}}) : json::Value(matched);
  const ExecutorResult<> outcome = co_await select(context, locator, choice);
  if (!outcome) co_return fail("Select failed: " + outcome.error().text());
  co_return {};
}

// Nothing when the selection took effect, or when there is no telling.
Task<std::optional<std::string>> verify_select_landed(ExecutionContext& context, const BridgeReference& locator,
                                                      const std::optional<SelectState>& before,
                                                      const std::vector<std::string>& requested) {
  if (!before) co_return std::nullopt;
  const std::optional<SelectState> after = co_await read_select_state(context, locator);
  co_return after ? select_unchanged_reason(*before, *after, requested) : std::nullopt;
}

}  // namespace

ExecutorTask<ActionResult> execute_select_option(ExecutionContext& context, const actions::SelectOption& selection) {
  const OwnedReference locator = CO_TRY(co_await build_target_locator(context, selection.target));
  const std::optional<SelectState> before = co_await read_select_state(context, locator);

  const bool several = selection.values && !selection.values->empty();
  const std::vector<std::string> requested = several ? *selection.values : std::vector{selection.value.value_or("")};
  Task<Selection> attempt =
      several ? select_several(context, locator, requested) : select_one(context, locator, requested.front());
  if (const Selection outcome = co_await std::move(attempt); !outcome) co_return failed_action_result(outcome.error());

  const std::string_view label = target_label(selection.target, kShortLabelCharacters);
  if (const auto reason = co_await verify_select_landed(context, locator, before, requested)) {
    co_return failed_action_result(fmt::format("Select did not land in \"{}\": {}", label, *reason));
  }
  co_return page_acted_result(
      several ? fmt::format("Selected {} options [{}] in \"{}\"", requested.size(), fmt::join(requested, ", "), label)
              : fmt::format("Selected \"{}\" in \"{}\"", requested.front(), label));
}

}  // namespace galvertine::executor
