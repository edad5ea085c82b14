/*
 * Brings an element to the centre of the view, or scrolls a container or the window by a share of
 * the visible size. A given container takes one script call. The window is scrolled with the mouse
 * wheel, then by script if the wheel left it in place, while a scroll to the end jumps by script
 * at once. Only when the window has not moved is a container inside the page looked for. Container
 * and window scrolls tell movement from a boundary by the positions before and after.
 */
#include "executor/handlers/scroll.h"

#include <fmt/format.h>

#include "async/timer.h"
#include "executor/embedded_scripts.h"
#include "executor/input/mouse.h"
#include "executor/page/target_resolution.h"
#include "executor/result_text.h"
#include "json/record.h"

namespace galvertine::executor {
namespace {

using actions::ScrollAmount;
using actions::ScrollDirection;
using json::field;

constexpr base::Duration kWheelSettleTime = 80ms;
constexpr base::Duration kResultSettleTime = 200ms;
// Stands in when the viewport's size cannot be read, so that this alone does not fail a scroll.
constexpr Point kAssumedViewportSize = {1280, 800};

constexpr auto kViewportSize =
    json::lenient_record<Point>("Viewport", field("width", &Point::x), field("height", &Point::y));
constexpr auto kScrollPosition =
    json::lenient_record<Point>("ScrollPosition", field("left", &Point::x), field("top", &Point::y));

struct ScrollMovement {
  Point before;
  Point after;
  // Names a container that a script found by itself.
  std::string description;

  bool moved() const { return before != after; }
  std::string text() const {
    return fmt::format("from {} to {}", rounded_pair(before.x, before.y), rounded_pair(after.x, after.y));
  }
};
// The script may leave the description out; it is then empty, which scroll_container takes to mean
// that the container itself scrolled.
constexpr auto kScrollMovement = json::lenient_record<ScrollMovement>(
    "ScrollResult", field("before", &ScrollMovement::before, kScrollPosition),
    field("after", &ScrollMovement::after, kScrollPosition), json::defaulted("desc", &ScrollMovement::description));

// Of the visible size.
double share_of(ScrollAmount amount) {
  switch (amount) {
    case ScrollAmount::Small: return 0.25;
    case ScrollAmount::Half: return 0.5;
    case ScrollAmount::Page:
    // A jump of the window to its end does not use this share; the container scripts get it along
    // with "toEnd".
    case ScrollAmount::End: return 0.85;
  }
  std::unreachable();
}

// Positive is down and right, and one axis is always zero. In a viewport of 1280 by 800, Half and
// Down give {0, 400}, and Page and Left give {-1088, 0}.
Point scroll_vector(const actions::ScrollViewport& scroll, Point viewport_size) {
  const Point distance = viewport_size * share_of(scroll.amount);
  switch (scroll.direction) {
    case ScrollDirection::Down: return {0, distance.y};
    case ScrollDirection::Up: return {0, -distance.y};
    case ScrollDirection::Left: return {-distance.x, 0};
    case ScrollDirection::Right: return {distance.x, 0};
  }
  std::unreachable();
}

// Shared by the script for a given container and the one that looks for an inner container, so
// both scroll by the same share.
json::Object script_input(const actions::ScrollViewport& scroll) {
  return {{"direction", to_string(scroll.direction)},
          {"factor", share_of(scroll.amount)},
          {"toEnd", scroll.amount == ScrollAmount::End}};
}

ActionResult at_boundary(ScrollDirection direction, std::string_view scroller) {
  return {.message = fmt::format("Already at {} boundary of {}", to_string(direction), scroller), .success = true};
}

// Through the element that scrolls for the container, which may lie inside it, in a shadow root of a component.
ExecutorTask<ActionResult> scroll_container(ExecutionContext& context, const actions::ScrollViewport& scroll) {
  OwnedReference locator = CO_TRY(co_await build_container_locator(context, *scroll.container));
  const std::optional<ScrollMovement> movement = CO_TRY(co_await read_script<std::optional<ScrollMovement>>(
      context, locator, js::kScrollContainer,
      {with_container_symbol(context, script_input(scroll)), short_timeout_options()}, kScrollMovement));
  // A release that fails does not spoil a scroll that was already made.
  co_await async::ignore_result(locator.release());

  const std::string_view label = target_label(*scroll.container, kLongLabelCharacters);
  const std::string_view direction = to_string(scroll.direction);
  // No movement at all means that nothing there scrolls this way, which is a failure. A movement
  // whose two positions are equal is a boundary, and a success.
  if (!movement) {
    co_return failed_action_result(fmt::format(
        "Container \"{}\" cannot scroll {}: neither it nor anything in it scrolls that way", label, direction));
  }
  // Both positions have been read by now: the pause gives the page time to react and does not
  // alter the movement reported.
  co_await async::sleep_for(kResultSettleTime);

  const std::string container = fmt::format("container \"{}\"", label);
  if (!movement->moved()) co_return at_boundary(scroll.direction, container);
  if (movement->description.empty()) {
    co_return page_acted_result(fmt::format("Scrolled {} {} {}", container, direction, movement->text()));
  }
  co_return page_acted_result(fmt::format("Scrolled {} {} through the element that scrolls inside it, <{}>, {}",
                                          container, direction, movement->description, movement->text()));
}

// One scroll of the window, or of the container that scrolls in its place.
class WindowScroll {
 public:
  // Keeps references only, so the context and the action must outlive run().
  WindowScroll(ExecutionContext& context, const actions::ScrollViewport& scroll) : context_(context), scroll_(scroll) {}

  ExecutorTask<ActionResult> run() {
    ScrollMovement window;
    window.before = CO_TRY(co_await read_position());
    // The jump turns no wheel and leaves containers_under_wheel_ empty, so an inner container is
    // then scrolled by script alone.
    CO_TRY(co_await (scroll_.amount == ScrollAmount::End ? jump_to_end() : scroll_from(window.before)));
    window.after = CO_TRY(co_await read_position());
    co_await async::sleep_for(kResultSettleTime);

    const std::string_view direction = to_string(scroll_.direction);
    if (window.moved()) co_return page_acted_result(fmt::format("Scrolled viewport {} {}", direction, window.text()));

    // Reached only with the window still where it was; once the window has moved, no inner
    // container is scrolled by script.
    const std::optional<ScrollMovement> inner = CO_TRY(co_await scroll_inner_container());
    co_await async::sleep_for(kResultSettleTime);
    if (!inner || !inner->moved()) co_return at_boundary(scroll_.direction, "page viewport");
    co_return page_acted_result(
        fmt::format("Page viewport is at the {0} boundary — scrolled the inner scrollable container <{1}> {0} instead, "
                    "{2}. This page's content scrolls inside that container.",
                    direction, inner->description, inner->text()));
  }

 private:
  ExecutorTask<Point> read_position() {
    return read_script<Point>(context_, context_.page, js::kWindowPosition, {}, actions::read_execution_point);
  }

  ExecutorTask<> jump_to_end() {
    return run_script(context_, context_.page, js::kScrollWindowToEnd,
                      {json::Object{{"direction", to_string(scroll_.direction)}}});
  }

  // With the wheel, or by script when the page swallows the wheel.
  ExecutorTask<> scroll_from(Point start) {
    // A failed read falls back to the assumed size, unlike the calls below, whose errors end the
    // scroll.
    const Point viewport_size = (co_await read_method<Point>(context_, context_.page, "viewportSize", kViewportSize))
                                    .value_or(kAssumedViewportSize);
    const Point distance = scroll_vector(scroll_, viewport_size);
    // The wheel turns over the middle of the viewport, {640, 400} for the assumed size, so a
    // container lying there may take it instead of the window.
    CO_TRY(co_await turn_wheel_at(viewport_size * 0.5, distance));
    co_await async::sleep_for(kWheelSettleTime);

    const Point position = CO_TRY(co_await read_position());
    // Any change of position counts as the wheel's work, however small. A wheel that an inner
    // container took leaves the window in place too, and the script is then tried as well.
    if (position != start) co_return {};
    co_return co_await run_script(context_, context_.page, js::kScrollWindowBy, {to_json(distance)});
  }

  ExecutorTask<> turn_wheel_at(Point point, Point distance) {
    Mouse mouse = CO_TRY(co_await Mouse::acquire(context_));
    CO_TRY(co_await mouse.move_jittered(point, kWideCurvePx));
    const json::Object input =
        with_container_symbol(context_, {{"point", to_json(point)}, {"direction", to_string(scroll_.direction)}});
    // Comes after the pointer's move and before the wheel, so that the handle is made while the
    // containers have yet to be moved by it. It is kept in a member because scroll_inner_container
    // asks it later what the wheel did.
    containers_under_wheel_ = CO_TRY(co_await call_for_object(
        context_, context_.page, "evaluateHandle", {protocol::bridge_function(js::kWatchWheelContainers), input}));
    co_return co_await mouse.turn_wheel(distance);
  }

  // A container that the wheel has moved is not moved a second time.
  ExecutorTask<std::optional<ScrollMovement>> scroll_inner_container() {
    using Answer = std::optional<ScrollMovement>;
    if (containers_under_wheel_) {
      Answer by_wheel = CO_TRY(co_await read_script<Answer>(context_, *containers_under_wheel_,
                                                            js::kWheelContainerMovement, {}, kScrollMovement));
      // Any answer ends the search, even one that shows no movement, which run() reports as a
      // boundary. Only an empty one leads on to the script below.
      if (by_wheel) co_return by_wheel;
    }
    co_return co_await read_script<Answer>(context_, context_.page, js::kScrollInnerContainer,
                                           {with_container_symbol(context_, script_input(scroll_))}, kScrollMovement);
  }

  ExecutionContext& context_;
  const actions::ScrollViewport& scroll_;
  std::optional<OwnedReference> containers_under_wheel_;
};

}  // namespace

ExecutorTask<ActionResult> execute_scroll_into_view(ExecutionContext& context, const actions::Scroll& scroll) {
  // The element that the check found: the locator, used again, may find another row's.
  TargetElement found = CO_TRY(co_await find_target_element(context, scroll.target));
  // The lookup can succeed and still hold an error in place of the element; that error ends the
  // action here, before any script runs.
  OwnedReference element = CO_TRY(std::move(found.element));
  // The outcome is kept and checked only after both releases, so that a failed script does not
  // skip them.
  const ExecutorResult<> scrolled =
      co_await run_script(context, element, js::kScrollIntoView, {"center", short_timeout_options()});
  // Nothing of the target is held through the pause.
  co_await async::ignore_result(element.release());
  co_await async::ignore_result(found.locator.release());
  CO_TRY(scrolled);
  co_await async::sleep_for(kResultSettleTime);
  co_return page_acted_result(
      fmt::format("Scrolled \"{}\" into view", target_label(scroll.target, kLongLabelCharacters)));
}

ExecutorTask<ActionResult> execute_scroll_viewport(ExecutionContext& context, const actions::ScrollViewport& scroll) {
  if (scroll.container) co_return co_await scroll_container(context, scroll);
  // The temporary lives until the awaited run has finished, so the members that the coroutine uses
  // stay valid throughout.
  co_return co_await WindowScroll(context, scroll).run();
}

}  // namespace galvertine::executor
