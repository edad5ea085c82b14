#include "executor/handlers/click.h"

#include <fmt/format.h>

#include "executor/input/element_probe.h"
#include "executor/input/pointer_click.h"
#include "executor/page/element_box.h"
#include "executor/page/target_resolution.h"
#include "executor/result_text.h"

namespace galvertine::executor {
namespace {

constexpr std::chrono::milliseconds kElementClickTimeout{5000};

std::optional<ClickOffset> choose_offset(const actions::Click& click) {
  const Point requested = {click.offset_x.value_or(0), click.offset_y.value_or(0)};
  if (requested != Point{}) return ClickOffset{requested, ClickOffset::Source::Requested};
  return verified_offset(click.target);
}

std::string offset_text(const std::optional<ClickOffset>& offset) {
  return offset ? fmt::format(" +offset({},{})", number_text(offset->point.x), number_text(offset->point.y)) : "";
}

// The coordinates are those that the service gave, by which the model knows the target.
ActionResult clicked(const actions::Click& click, const std::optional<ClickOffset>& offset,
                     std::string_view note = "") {
  const actions::ExecutionTarget& target = click.target;
  const std::string count = click.click_count < 2 ? "" : fmt::format(" ({}x)", click.click_count);
  return page_acted_result(fmt::format("Clicked \"{}\" at ({},{}){}{}{}", target_label(target, kLongLabelCharacters),
                                       number_text(target.x), number_text(target.y), offset_text(offset), count, note));
}

// The library's click presses the centre of the element, whose link is held to the same tab as on the pointer's road.
// Without a box, the library presses nothing either.
ExecutorTask<> keep_centre_link_in_tab(ExecutionContext& context, const BridgeReference& element) {
  const std::optional<BoundingBox> box = CO_TRY(co_await read_bounding_box(context, element));
  if (!box) co_return {};
  co_return co_await ElementProbe(context, element).keep_link_in_tab(box->at(kCentreFraction));
}

// Whether the click was made. Its own failures say less than that of the pointer click, so they are dropped.
Task<bool> click_through_shadow_hosts(ExecutionContext& context, const actions::Click& click) {
  const std::optional<OwnedReference> element =
      (co_await resolve_through_shadow_hosts(context, click.target)).value_or(std::nullopt);
  if (!element) co_return false;

  co_await async::ignore_result(invoke_method(context, *element, "scrollIntoViewIfNeeded", {short_timeout_options()}));
  if (click.button == actions::ClickButton::Left && !co_await keep_centre_link_in_tab(context, *element)) {
    co_return false;
  }
  const json::Object options = {{"button", actions::to_string(click.button)},
                                {"clickCount", click.click_count},
                                {"timeout", kElementClickTimeout.count()}};
  context.mark_dispatch_arrival();
  co_return (co_await invoke_method(context, *element, "click", {options})).has_value();
}

}  // namespace

ExecutorTask<ActionResult> execute_click(ExecutionContext& context, const actions::Click& click) {
  TargetElement found = CO_TRY(co_await find_target_element(context, click.target));
  const bool located = found.element.has_value();
  const ClickParameters parameters = {.offset = choose_offset(click),
                                      .discovery_scroll = click.target.discovery_scroll,
                                      .button = click.button,
                                      .click_count = click.click_count};
  const ExecutorResult<ClickAim> aim = co_await click_target(context, found, click.target, parameters);
  co_await async::ignore_result(found.locator.release());
  if (aim && *aim == ClickAim::AsAsked) co_return clicked(click, parameters.offset);
  if (aim) co_return clicked(click, std::nullopt, " [v2-offset out of bounds — fell back to center]");

  // The walk under the shadow hosts is for a target in a closed shadow root, which no locator reaches, and it checks
  // nothing of what it finds. An element that the locator found and that was held to the target is not replaced by
  // it: a press that failed on it, or a retry whose element no longer stood for the target, is the click's failure.
  // For a target held to nothing, the walk is no less sure than the locator, and follows any failure but that of a
  // disabled control, which refuses the element's own click as well, or of a press that went elsewhere, which is not
  // made again.
  const ExecutorError::Cause cause = aim.error().cause();
  const bool may_walk = !located || (!found.checked && cause != ExecutorError::Cause::ControlDisabled &&
                                     cause != ExecutorError::Cause::ClickMissed);
  if (may_walk && co_await click_through_shadow_hosts(context, click)) {
    co_return clicked(click, std::nullopt, " [closed-shadow path]");
  }
  co_return failed_action_result(fmt::format("Click failed for \"{}\": {}",
                                             target_label(click.target, kLongLabelCharacters),
                                             check_actionability(aim.error().text())));
}

}  // namespace galvertine::executor
