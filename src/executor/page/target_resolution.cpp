#include "executor/page/target_resolution.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "async/timer.h"
#include "base/overloaded.h"
#include "base/text.h"
#include "browser_assets/page_scripts.h"
#include "executor/embedded_scripts.h"
#include "executor/result_text.h"
#include "json/record.h"

namespace galvertine::executor {
namespace {

using json::field;

constexpr base::Duration kContainerSettleTime = 120ms;
constexpr std::string_view kShadowBoundary = ">>S>>";

struct PerceivedTarget {
  bool is_same = false;
  std::string found;
};
constexpr auto kPerceivedTarget = json::lenient_record<PerceivedTarget>(
    "PerceivedTarget", field("isSame", &PerceivedTarget::is_same), field("found", &PerceivedTarget::found));

// The target may well be there without it, so a failure is left for the lookup to find.
Task<> restore_container_scroll(ExecutionContext& context, const actions::ContainerScrollRecipe& recipe) {
  const json::Object input = {{"selector", recipe.selector}, {"top", recipe.top}, {"left", recipe.left}};
  co_await async::ignore_result(run_script(context, context.page, js::kRestoreContainerScroll, {input}));
  co_await async::sleep_for(kContainerSettleTime);
}

ExecutorTask<OwnedReference> apply_step(ExecutionContext& context, const BridgeReference& from,
                                        const actions::LocatorStep& step) {
  auto call = base::match(
      step,
      [&](const actions::Locator& narrow) { return call_for_object(context, from, "locator", {narrow.selector}); },
      [&](const actions::FrameLocator& enter) {
        return call_for_object(context, from, "frameLocator", {enter.selector});
      },
      [&](const actions::First&) { return call_for_object(context, from, "first", {}); });
  std::optional<OwnedReference> locator = CO_TRY(co_await std::move(call));
  if (!locator) co_return fail(ExecutorError::unexpected_result("bridge method did not return a reference"));
  co_return *std::move(locator);
}

// "div[2]" is "div:nth-of-type(2)"; a step of any other form stays as it is.
std::string step_to_css(std::string_view step) {
  const std::size_t bracket = step.find('[');
  if (bracket == std::string_view::npos || !step.ends_with(']')) return std::string(step);
  const std::string_view index = step.substr(bracket + 1, step.size() - bracket - 2);
  if (index.empty() || !std::ranges::all_of(index, base::is_ascii_digit)) return std::string(step);
  return fmt::format("{}:nth-of-type({})", step.substr(0, bracket), index);
}

std::string dom_path_to_css(std::string_view path) {
  std::vector<std::string> kept;
  std::string last;
  for (const std::string_view step : base::split(path, ">")) {
    if (step.empty()) continue;
    last = step_to_css(step);
    const std::string_view tag = step.substr(0, step.find('['));
    if (tag != "html" && tag != "body") kept.push_back(last);
  }
  return kept.empty() ? last : fmt::format("{}", fmt::join(kept, " > "));
}

ExecutorTask<OwnedReference> replay(ExecutionContext& context, const std::vector<actions::LocatorStep>& steps) {
  std::optional<OwnedReference> locator;
  for (const actions::LocatorStep& step : steps) {
    locator = CO_TRY(co_await apply_step(context, locator ? locator->get() : context.page, step));
  }
  if (!locator) co_return fail(ExecutorError::unexpected_result("empty locator plan"));
  co_return *std::move(locator);
}

ExecutorTask<PerceivedTarget> read_perceived(ExecutionContext& context, const BridgeReference& locator,
                                             const actions::ExecutionTarget& target) {
  static const std::string script = browser_assets::with_container_symbol(js::kPerceivedTarget);
  const json::Object input = {{"label", target.label}, {"tag", target.tag}};
  co_return co_await read_script<PerceivedTarget>(context, locator, script, {input, short_timeout_options()},
                                                  kPerceivedTarget);
}

// The one element of the restored container that answers to the target's label and tag, found by its place in the
// container as it stands now. Nothing when none or several answer.
ExecutorTask<std::optional<OwnedReference>> find_in_restored_container(ExecutionContext& context,
                                                                       const actions::ExecutionTarget& target) {
  static const std::string script = browser_assets::with_container_symbol(js::kFindPerceivedTarget);
  const actions::ContainerScrollRecipe& recipe = *target.discovery_container_scroll;
  const json::Object input = {{"selector", recipe.selector}, {"label", target.label}, {"tag", target.tag}};
  const std::optional<std::string> path =
      CO_TRY(co_await read_script<std::optional<std::string>>(context, context.page, script, {input}));
  if (!path) co_return std::nullopt;
  co_return CO_TRY(
      co_await replay(context, {actions::Locator{recipe.selector}, actions::First{}, actions::Locator{*path}}));
}

// A container scrolled back may have put another element where the target was, as a list does that recycles its rows,
// and a locator that names the target by its place then finds that one. A list that renders after its scroll event
// was recorded before it had rendered, so the target may also stand a few rows away: then the one element of the
// container that answers to the target's label and tag is acted on. Where the locator finds nothing and the container
// holds no such element, the action's own lookup reports that.
ExecutorTask<OwnedReference> keep_perceived(ExecutionContext& context, OwnedReference locator,
                                            const actions::ExecutionTarget& target) {
  const ExecutorResult<PerceivedTarget> answer = co_await read_perceived(context, locator, target);
  if (answer && answer->is_same) co_return std::move(locator);
  std::optional<OwnedReference> found = (co_await find_in_restored_container(context, target)).value_or(std::nullopt);
  if (found) {
    const ExecutorResult<PerceivedTarget> again = co_await read_perceived(context, *found, target);
    if (again && again->is_same) co_return *std::move(found);
  }
  if (!answer) co_return std::move(locator);
  co_return fail(ExecutorError::message(
      fmt::format("target changed: with its scrolled container back where \"{}\" was found, it reads \"{}\"",
                  target_label(target, kLongLabelCharacters), base::cut_scalars(answer->found, kLongLabelCharacters))));
}

}  // namespace

ExecutorTask<OwnedReference> build_target_locator(ExecutionContext& context, const actions::ExecutionTarget& target) {
  if (!target.discovery_container_scroll) co_return co_await replay(context, target.locator_steps);
  co_await restore_container_scroll(context, *target.discovery_container_scroll);
  OwnedReference locator = CO_TRY(co_await replay(context, target.locator_steps));
  co_return co_await keep_perceived(context, std::move(locator), target);
}

ExecutorTask<OwnedReference> target_element_handle(ExecutionContext& context, const BridgeReference& locator,
                                                   ExecutorError not_found) {
  protocol::OwnedAnswer answer =
      CO_TRY(co_await protocol::bridge_call_owning(context.peer, locator, "elementHandle", {short_timeout_options()}));
  if (answer.object) co_return *std::move(answer.object);
  if (answer.value.is_null_or_undefined()) co_return fail(std::move(not_found));
  co_return fail(ExecutorError::unexpected_result("Locator.elementHandle() did not return a reference or null"));
}

bool may_need_shadow_hosts(const actions::ExecutionTarget& target) {
  return target.in_shadow_root && !target.inside_frame;
}

ExecutorTask<std::optional<OwnedReference>> resolve_through_shadow_hosts(ExecutionContext& context,
                                                                         const actions::ExecutionTarget& target) {
  if (!may_need_shadow_hosts(target) || !target.fallback_dom_path) co_return std::nullopt;
  const json::Object input = with_container_symbol(
      context, {{"hostCssChain", json::array_of(shadow_host_selectors(*target.fallback_dom_path))},
                {"innerCss", target.selector}});
  std::optional<OwnedReference> handle = CO_TRY(co_await call_for_object(
      context, context.page, "evaluateHandle", {protocol::bridge_function(js::kFindThroughShadowHosts), input}));
  if (!handle || handle->get().kind != "ElementHandle") co_return std::nullopt;
  co_return std::move(handle);
}

std::vector<std::string> shadow_host_selectors(std::string_view dom_path) {
  std::vector<std::string_view> parts = base::split(dom_path, kShadowBoundary);
  parts.pop_back();  // Leads to the element itself, which the target's selector finds.
  std::vector<std::string> selectors;
  for (const std::string_view part : parts) selectors.push_back(dom_path_to_css(part));
  return selectors;
}

}  // namespace galvertine::executor
