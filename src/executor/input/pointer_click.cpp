#include "executor/input/pointer_click.h"

#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "executor/embedded_scripts.h"
#include "executor/input/element_probe.h"
#include "executor/input/human_timing.h"
#include "executor/input/mouse.h"
#include "executor/input/press_record.h"
#include "executor/page/element_box.h"
#include "executor/page/target_resolution.h"
#include "executor/result_text.h"

namespace galvertine::executor {
namespace {

constexpr double kMinClickableSidePx = 3;
constexpr std::array<std::string_view, 3> kUncoveringBlocks = {"center", "start", "end"};
constexpr int kMaxStabilityProbes = 5;
constexpr base::Duration kStabilityProbeInterval = 50ms;
constexpr int kMaxCorrections = 4;
constexpr double kMovementThresholdPx = 0.5;
constexpr MillisecondRange kDwellTime = {40, 120};

// One click, from scrolling to the press.
class PointerClick {
 public:
  PointerClick(ExecutionContext& context, const BridgeReference& element, const ClickParameters& parameters)
      : context_(context), found_(element), parameters_(parameters), document_(parameters.document) {}

  ExecutorTask<> run() {
    CO_TRY(co_await bring_into_view());
    CO_TRY(co_await choose_point());
    CO_TRY(co_await uncover_point());
    CO_TRY(co_await wait_for_stable_point());

    // A menu that cannot be read is approached as though there were none.
    const auto route = co_await probe().open_menu_route(context_.pointer_position);
    Mouse mouse = CO_TRY(co_await Mouse::acquire(context_));
    CO_TRY(co_await approach(mouse, route.value_or(std::vector<Point>{})));
    CO_TRY(co_await follow_element(mouse));
    co_return co_await press(mouse);
  }

 private:
  ExecutorTask<> bring_into_view() {
    const bool verified_point_clear = CO_TRY(co_await restore_verified_point());
    const ScrollInfo place = CO_TRY(co_await read_scroll_info(context_, element()));
    if (verified_point_clear || (place.is_in_viewport && !place.is_near_bottom)) co_return {};

    CO_TRY(co_await scroll_into_view(context_, element(), "nearest"));
    // A list that replaces a block of its rows as it scrolls may have put another element in this one's place.
    CO_TRY(co_await element_box(Measure::Now));
    // The nearest edge is where sticky headers and banners are.
    const bool covered = CO_TRY(
        co_await read_script<bool>(context_, element(), js::kCentreIsCovered, {with_container_symbol(context_)}));
    if (covered) CO_TRY(co_await scroll_into_view(context_, element(), "center"));
    co_return {};
  }

  // Whether the verified offset still reaches the element, with the window back where it was verified.
  ExecutorTask<bool> restore_verified_point() {
    const std::optional<ClickOffset>& offset = parameters_.offset;
    if (!offset || offset->source != ClickOffset::Source::Verified || !parameters_.discovery_scroll) co_return false;
    CO_TRY(co_await restore_discovery_scroll());
    const std::optional<BoundingBox> box = CO_TRY(co_await element_box(Measure::Now));
    if (!box || !box->holds_offset(offset->point)) co_return false;
    const std::optional<std::string> blocker = CO_TRY(co_await probe().blocker_at(box->origin() + offset->point));
    co_return !blocker;
  }

  ExecutorTask<> restore_discovery_scroll() {
    co_return co_await restore_window_scroll(context_, context_.page, *parameters_.discovery_scroll,
                                             WindowSettle::Always);
  }

  ExecutorTask<> choose_point() {
    const std::optional<BoundingBox> box = CO_TRY(co_await element_box(Measure::Settled));
    if (!box) co_return fail(ExecutorError::message("Element has no bounding box"));
    origin_ = box->origin();

    if (parameters_.offset) {
      const Point offset = parameters_.offset->point;
      if (!box->holds_offset(offset)) co_return fail(out_of_bounds(offset, *box));
      point_ = origin_ + offset;
      co_return {};
    }
    point_ = CO_TRY(co_await probe().click_point(*box));
    if (parameters_.wrapper_aim == WrapperAim::NearestControl) {
      const std::optional<Point> control = CO_TRY(co_await probe().interactive_descendant_near(point_));
      point_ = control.value_or(point_);
    }
    co_return {};
  }

  static ExecutorError out_of_bounds(Point offset, const BoundingBox& box) {
    return ExecutorError::message(fmt::format("offset ({},{}) outside element bounds ({}x{})", number_text(offset.x),
                                              number_text(offset.y), number_text(box.width), number_text(box.height)),
                                  ExecutorError::Cause::OffsetOutOfBounds);
  }

  // Tries other scroll positions for as long as something lies over the point.
  ExecutorTask<> uncover_point() {
    blocker_ = CO_TRY(co_await probe().blocker_at(point_));
    // A disabled control that lets presses through to what lies under it is no covered point to scroll away from.
    if (blocker_) CO_TRY(co_await refuse_disabled_control());
    if (blocker_ && parameters_.discovery_scroll) {
      CO_TRY(co_await restore_discovery_scroll());
      CO_TRY(co_await aim_again());
    }
    for (const std::string_view block : kUncoveringBlocks) {
      if (!blocker_) break;
      CO_TRY(co_await scroll_into_view(context_, element(), block));
      CO_TRY(co_await aim_again());
    }
    if (!blocker_) co_return {};
    co_return fail(
        ExecutorError::message("click point is covered by " + *blocker_, ExecutorError::Cause::PointCovered));
  }

  ExecutorTask<> aim_again() {
    const std::optional<BoundingBox> box = CO_TRY(co_await element_box(Measure::Now));
    if (!box) co_return {};
    origin_ = box->origin();
    point_ = parameters_.offset ? origin_ + parameters_.offset->point : box->at(kCentreFraction);
    blocker_ = CO_TRY(co_await probe().blocker_at(point_));
    co_return {};
  }

  // Waits, within reason, until the same element is found at the point twice running.
  ExecutorTask<> wait_for_stable_point() {
    std::optional<std::string> previous;
    for (int probe = 0; probe < kMaxStabilityProbes; ++probe) {
      std::optional<std::string> description = CO_TRY(co_await read_script<std::optional<std::string>>(
          context_, context_.page, js::kDescribePoint, {to_json(point_)}));
      if (description && description == previous) break;
      previous = std::move(description);
      co_await async::sleep_for(kStabilityProbeInterval);
    }
    const std::optional<BoundingBox> box = CO_TRY(co_await element_box(Measure::Now));
    if (box) shift_with(*box);
    co_return {};
  }

  ExecutorTask<> approach(Mouse& mouse, const std::vector<Point>& menu_route) {
    if (menu_route.empty()) co_return co_await mouse.move_jittered(point_, kWideCurvePx);

    for (const Point waypoint : menu_route) CO_TRY(co_await mouse.move_jittered(waypoint, kTightCurvePx));
    const std::optional<BoundingBox> box = CO_TRY(co_await element_box(Measure::InView));
    if (!box) co_return fail(ExecutorError::message("target disappeared while approaching its open menu"));
    shift_with(*box);
    co_return co_await mouse.move_jittered(point_, kTightCurvePx);
  }

  // Hover effects move elements, so the pointer is corrected on arrival and once more after its dwell.
  ExecutorTask<> follow_element(Mouse& mouse) {
    for (int correction = 0; correction < kMaxCorrections; ++correction) {
      const std::optional<BoundingBox> box = CO_TRY(co_await element_box(Measure::InView));
      if (!box) co_return fail(ExecutorError::message("target disappeared during pointer approach"));
      if (!has_moved(*box)) break;
      shift_with(*box);
      CO_TRY(co_await mouse.move_jittered(point_, kTightCurvePx));
    }

    co_await pause_for(kDwellTime);
    const std::optional<BoundingBox> box = CO_TRY(co_await element_box(Measure::InView));
    if (!box || !has_moved(*box)) co_return {};
    shift_with(*box);
    co_return co_await mouse.move_jittered(point_, kTightCurvePx);
  }

  ExecutorTask<> press(Mouse& mouse) {
    // Asked last, as a form may enable its button late.
    CO_TRY(co_await refuse_disabled_control());
    blocker_ = CO_TRY(co_await probe().blocker_at(point_));
    if (blocker_) {
      co_return fail(ExecutorError::message("target moved or became covered during pointer approach by " + *blocker_));
    }
    if (parameters_.button == actions::ClickButton::Left) {
      CO_TRY(co_await probe().keep_link_in_tab(point_));
    }
    // The page may still move the element between the last check and the press, or between press and release, or give
    // its node to another row.
    CO_TRY(co_await arm_arrival());
    // Asked before the press: once the click has taken a frame elsewhere, its element no longer knows its frame.
    const std::optional<OwnedReference> frame = CO_TRY(co_await probe().own_frame());
    context_.mark_dispatch_arrival();
    CO_TRY(co_await mouse.click(point_, parameters_.button, parameters_.click_count));
    co_return co_await confirm_arrival(frame ? frame->get() : context_.page);
  }

  // An element held to a target is armed only while it stands for it, and its press is kept from the page if it no
  // longer does when the button goes down: the same call that arms the record makes the check, and the record's own
  // listener makes it again at the press.
  ExecutorTask<> arm_arrival() {
    co_return co_await arm_press_record(context_, element(), {.identity = parameters_.identity});
  }

  // A left click is done only if its press reached the element and either its click did too, or the page took the
  // element away between the press and the release, by removing or hiding it or moving the focus from it, as a list
  // does that chooses on the press and closes; another button's, if its press and release reached it. The events' own
  // targets when they were dispatched say where they went. A record that cannot be read because the document that held
  // it is gone, replaced by a navigation as a link makes or taken out with its frame, was not lost by the click: the
  // element's context is destroyed or its frame detached, or the element's own frame shows a document that armed no
  // click. Any other record that cannot be read leaves the click unconfirmed, and not done.
  ExecutorTask<> confirm_arrival(const BridgeReference& frame) {
    const json::Object input =
        with_container_symbol(context_, {{"button", std::string(actions::to_string(parameters_.button))}});
    const ExecutorResult<std::optional<MissedArrival>> missed =
        co_await read_missed_arrival(context_, element(), js::kClickArrival, input);
    if (missed && !*missed) co_return {};
    if (missed && (*missed)->withheld && parameters_.identity) {
      co_return fail(changed_at_press({.identity = parameters_.identity}, *(*missed)->withheld));
    }
    if (missed) {
      co_return fail(ExecutorError::message("the click did not reach the target: " + (*missed)->missed.value_or(""),
                                            ExecutorError::Cause::ClickMissed));
    }
    if (record_went_with_its_document(missed.error().text())) co_return {};
    const ExecutorResult<bool> armed_here = co_await read_script<bool>(context_, frame, js::kClickArmedHere);
    if (armed_here ? !*armed_here : record_went_with_its_document(armed_here.error().text())) co_return {};
    co_return fail(unconfirmed_click(missed.error().text()));
  }

  // A disabled control hears nothing of a primary press, so it is not made. Chrome still delivers the other buttons'
  // `auxclick` and `contextmenu` to it.
  ExecutorTask<> refuse_disabled_control() {
    if (parameters_.button != actions::ClickButton::Left) co_return {};
    const std::optional<std::string> disabled = CO_TRY(co_await probe().disabled_control_at(point_));
    if (!disabled) co_return {};
    co_return fail(
        ExecutorError::message("the control is disabled: " + *disabled, ExecutorError::Cause::ControlDisabled));
  }

  // How the element's box is read: as it is, given time to open, or once the element is wholly in view and the boxes
  // that scroll around it show the point to press. Hovering one row of a list may scroll the list and carry the row
  // pressed out of the list's own box, where the point would land on what lies around the list.
  enum class Measure { Now, Settled, InView };

  ExecutorTask<std::optional<BoundingBox>> measure(Measure how) {
    switch (how) {
      case Measure::Now: break;
      case Measure::Settled: return wait_for_bounding_box(context_, element(), document_, kMinClickableSidePx);
      case Measure::InView: return ensure_in_viewport(context_, element(), document_, point_ - origin_);
    }
    return read_bounding_box(context_, element(), document_);
  }

  // The element's box, read as `how` says. An element that the page has taken out of its document since it was found
  // has none; as a list does that replaces a block of its rows with markup that reads alike once scrolled, the page may
  // have put another in its place that stands for the same target, by the rule of the element perceived, and the click
  // goes on with that one, held to the target at the press as the first was.
  ExecutorTask<std::optional<BoundingBox>> element_box(Measure how) {
    const std::optional<BoundingBox> box = CO_TRY(co_await measure(how));
    if (box || !co_await take_replacement()) co_return box;
    co_return co_await measure(how);
  }

  // Whether the element was gone from its document and the one that stands for its target in its place is now the
  // element clicked. Only an element held to a target has a place that another can stand in; where that cannot be
  // read, none is taken.
  Task<bool> take_replacement() {
    if (!parameters_.identity) co_return false;
    ExecutorResult<std::optional<OwnedReference>> replacement =
        co_await replacement_of_removed(context_, element(), *parameters_.identity);
    if (!replacement || !*replacement) co_return false;
    replacement_.emplace(**std::move(replacement));
    co_return true;
  }

  // The element clicked: the one found, or the one that stands in its place since the page took it away.
  const BridgeReference& element() const { return replacement_ ? replacement_->get() : found_; }
  ElementProbe probe() { return ElementProbe(context_, element(), document_); }

  bool has_moved(const BoundingBox& box) const { return axis_distance(origin_, box.origin()) > kMovementThresholdPx; }

  void shift_with(const BoundingBox& box) {
    point_ = point_ + (box.origin() - origin_);
    origin_ = box.origin();
  }

  ExecutionContext& context_;
  const BridgeReference& found_;
  std::optional<OwnedReference> replacement_;
  const ClickParameters& parameters_;
  ElementDocument document_;

  // Where the press will be, and where the element's corner was when that was last worked out.
  Point point_;
  Point origin_;
  std::optional<std::string> blocker_;
};

ExecutorTask<> click_element_once(ExecutionContext& context, const BridgeReference& element,
                                  const ClickParameters& parameters) {
  co_return co_await PointerClick(context, element, parameters).run();
}

// Whether the click at the offset asked for was made. A verified offset that the element no longer holds may be one
// that it will hold again once it has been replaced: then it was not, and the click is to be tried once more, at the
// centre. Any other failure is the click's.
ExecutorTask<bool> click_as_asked(ExecutionContext& context, const BridgeReference& element,
                                  const ClickParameters& parameters) {
  const ExecutorResult<> outcome = co_await click_element_once(context, element, parameters);
  if (outcome) co_return true;
  if (outcome.error().cause() != ExecutorError::Cause::OffsetOutOfBounds ||
      parameters.offset->source != ClickOffset::Source::Verified) {
    co_return fail(outcome.error());
  }
  co_return false;
}

}  // namespace

std::optional<ClickOffset> verified_offset(const actions::ExecutionTarget& target) {
  if (!target.verified_hit_offset) return std::nullopt;
  return ClickOffset{*target.verified_hit_offset, ClickOffset::Source::Verified};
}

ExecutorTask<ClickAim> click_element(ExecutionContext& context, const BridgeReference& element,
                                     ClickParameters parameters) {
  if (CO_TRY(co_await click_as_asked(context, element, parameters))) co_return ClickAim::AsAsked;
  parameters.offset.reset();
  CO_TRY(co_await click_element_once(context, element, parameters));
  co_return ClickAim::FellBackToCentre;
}

// The second attempt looks the element up anew, as one that no longer fits its offset may be in the middle of being
// replaced. What it finds is held to the target as the element of the first was: it may be another row's.
ExecutorTask<ClickAim> click_target(ExecutionContext& context, const TargetElement& found,
                                    const actions::ExecutionTarget& target, ClickParameters parameters) {
  if (!found.element) co_return fail(found.element.error());
  parameters.identity = found.identity;
  parameters.document = ElementDocument::of(target);
  if (CO_TRY(co_await click_as_asked(context, *found.element, parameters))) co_return ClickAim::AsAsked;
  parameters.offset.reset();
  const OwnedReference element = CO_TRY(co_await find_target_again(context, found.locator, target));
  CO_TRY(co_await click_element_once(context, element, parameters));
  co_return ClickAim::FellBackToCentre;
}

}  // namespace galvertine::executor
