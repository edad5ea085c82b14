#include "executor/handlers/click.h"

#include <fmt/format.h>

#include "executor/input/pointer_click.h"
#include "executor/page/target_resolution.h"
#include "executor/result_text.h"

namespace galvertine::executor {
namespace {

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

// The click on an element in a closed shadow root, which no locator reaches: none where the walk finds nothing there,
// else the outcome of the walk and the click. The walk holds what it finds to the target, and the click presses it as
// every other road does, with the record of where its events arrived.
Task<std::optional<ExecutorResult<>>> click_through_shadow_hosts(ExecutionContext& context,
                                                                 const actions::Click& click) {
  ExecutorResult<std::optional<HeldElement>> walked = co_await resolve_through_shadow_hosts(context, click.target);
  if (!walked) co_return fail(walked.error());
  if (!*walked) co_return std::nullopt;
  // The walk ends in the target's own document, a frame's where its path enters one.
  const ClickParameters parameters = {.button = click.button,
                                      .click_count = click.click_count,
                                      .identity = std::move((*walked)->identity),
                                      .document = ElementDocument::of(click.target)};
  const ExecutorResult<ClickAim> aim = co_await click_element(context, (*walked)->element, parameters);
  if (!aim) co_return fail(aim.error());
  co_return ExecutorResult<>{};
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

  // The walk under the shadow hosts is for a target in a closed shadow root, which no locator reaches. An element that
  // the locator found and that was held to the target is not replaced by what the walk finds: a press that failed on
  // it, or a retry whose element no longer stood for the target, is the click's failure. For a target held to nothing,
  // the walk follows any failure but that of a disabled control, which refuses the element's own click as well, or of
  // a press that went elsewhere, which is not made again.
  const ExecutorError::Cause cause = aim.error().cause();
  const bool may_walk = !located || (!found.identity && cause != ExecutorError::Cause::ControlDisabled &&
                                     cause != ExecutorError::Cause::ClickMissed);
  const std::optional<ExecutorResult<>> walked =
      may_walk ? co_await click_through_shadow_hosts(context, click) : std::nullopt;
  if (walked && *walked) co_return clicked(click, std::nullopt, " [closed-shadow path]");
  const ExecutorError& failure = walked ? walked->error() : aim.error();
  co_return failed_action_result(fmt::format("Click failed for \"{}\": {}",
                                             target_label(click.target, kLongLabelCharacters),
                                             check_actionability(failure.text())));
}

}  // namespace galvertine::executor
