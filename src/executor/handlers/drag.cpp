#include "executor/handlers/drag.h"

#include <fmt/format.h>

#include "async/timer.h"
#include "executor/embedded_scripts.h"
#include "executor/handlers/nearby_text.h"
#include "executor/input/element_probe.h"
#include "executor/input/keyboard.h"
#include "executor/input/pointer_approach.h"
#include "executor/input/press_record.h"
#include "executor/page/element_box.h"
#include "executor/page/target_resolution.h"
#include "executor/result_text.h"
#include "json/record.h"
#include "logging/log.h"
#include "protocol/rpc_error.h"

namespace galvertine::executor {
namespace {

using json::field;

constexpr std::string_view kLogTarget = "galvertine_agent::executor";

constexpr base::Duration kDropSettleTime = 200ms;
constexpr double kMinMovementPx = 1;
constexpr std::int64_t kMaxNudges = 5;
constexpr base::Duration kPauseBetweenNudges = 30ms;
// A person lets the pointer rest where it drops before letting go. Each rest is timed in the page, and ends with frames
// in which the page can draw what it did.
constexpr std::chrono::milliseconds kRestBeforeRelease{100};
constexpr int kFramesOfRest = 2;
constexpr int kMaxRests = 3;
constexpr double kStillTolerancePx = 1;
constexpr std::string_view kLostSourceSummary =
    " The dragged element was rendered anew and no element stands in its place, so nearby text was not compared.";
constexpr std::string_view kUntoldSourceSummary =
    " The dragged element was rendered anew and several elements stand in its place, so nearby text was not compared.";
constexpr std::string_view kUnreadSourceSummary =
    " The dragged element was rendered anew and what stands in its place could not be read, so nearby text was not "
    "compared.";

struct DragState {
  std::optional<double> range_value;
  std::string outer_html;
};
constexpr auto kDragState = json::lenient_record<DragState>("DragState", field("rangeValue", &DragState::range_value),
                                                            field("outerHTML", &DragState::outer_html));

struct RangeInfo {
  double min = 0;
  double max = 0;
  double step = 0;
};
constexpr auto kRangeInfo = json::lenient_record<RangeInfo>(
    "RangeInfo", field("min", &RangeInfo::min), field("max", &RangeInfo::max), field("step", &RangeInfo::step));

// What became of the source by the time the button came up and the page had settled.
enum class SourceAfterDrop {
  InPlace,
  // Rendered anew, and one element of the page stands for it.
  StoodIn,
  // Rendered anew, and none stands for it: the page took it to another row, or out of the page.
  LeftItsPlace,
  // Rendered anew, and several stand for it.
  Untold,
  // Rendered anew, and the page could not say what stands for it.
  Unread,
};

// Whether the element kept still through a rest, or left the page.
enum class AtRest { Still, Moving, Left };

bool kept_still(const std::optional<BoundingBox>& earlier, const std::optional<BoundingBox>& later) {
  if (!earlier || !later) return earlier.has_value() == later.has_value();
  return axis_distance(earlier->origin(), later->origin()) <= kStillTolerancePx &&
         axis_distance(earlier->size(), later->size()) <= kStillTolerancePx;
}

// The source, or the destination.
struct DragEnd {
  OwnedReference handle;
  // What its lookup held it to, where it was held to what was perceived of its target: it is held to that at the press.
  std::optional<TargetIdentity> identity;
  // Where the pointer came to rest on it. Until then the box is the one that aims the approach.
  PointerRest rest;
  DragState state_before;
  // Also that of what stands in for it, which a script found in its document.
  ElementDocument document = ElementDocument::unknown();
};

class DragGesture {
 public:
  DragGesture(ExecutionContext& context, const actions::Drag& drag, DragEnd source, std::optional<DragEnd> destination)
      : context_(context), drag_(drag), source_(std::move(source)), destination_(std::move(destination)) {}

  ExecutorTask<ActionResult> run() {
    const bool source_shown = CO_TRY(co_await centre_and_measure(source_));
    if (!source_shown) co_return failed_action_result("Element has no bounding box");
    const Anchor grip = co_await choose_grip();
    if (destination_) {
      const bool destination_shown = CO_TRY(co_await centre_and_measure(*destination_));
      if (!destination_shown) co_return fail(ExecutorError::message("Drag destination has no bounding box"));
    }
    draggable_ = (co_await read_script<bool>(context_, source_.handle, js::kIsDraggable)).value_or(false);

    Mouse mouse = CO_TRY(co_await Mouse::acquire(context_));
    source_.rest = CO_TRY(
        co_await approach_pointer_target(context_, mouse, source_.handle, source_.document, source_.rest.box, grip));
    const std::optional<std::vector<std::string>> text_before = co_await read_nearby_text(context_, source_.handle);
    source_.state_before = CO_TRY(co_await read_state(source_.handle));

    const ExecutorResult<> gesture = co_await press_carry_and_release(mouse);
    co_await mouse.release();
    CO_TRY(gesture);
    co_await async::sleep_for(kDropSettleTime);
    co_await follow_source_after_drop();
    if (destination_) co_await follow_destination_after_drop();
    // The page is judged once it has done what it does after the drop.
    if (!let_go_still_) co_await async::ignore_result(rest_until_still(source_now(), nullptr));

    // Texts around an element that the page has thrown away would all read as gone.
    const bool is_followed = after_drop_ == SourceAfterDrop::InPlace || after_drop_ == SourceAfterDrop::StoodIn;
    const NearbyTextChanges changes(text_before,
                                    is_followed ? co_await read_nearby_text(context_, source_now()) : std::nullopt);
    ActionResult result = CO_TRY(co_await judge(changes));
    result.message += after_drop_ == SourceAfterDrop::LeftItsPlace ? std::string(kLostSourceSummary)
                      : after_drop_ == SourceAfterDrop::Untold     ? std::string(kUntoldSourceSummary)
                      : after_drop_ == SourceAfterDrop::Unread     ? std::string(kUnreadSourceSummary)
                                                                   : changes.summary();
    co_return result;
  }

 private:
  // A page that renders its cards anew on a drop, before the button comes up or after, leaves the source handle on an
  // element that is gone; what is read after the drop is read from the element that stands for the source in the
  // page, when exactly one does. Where they cannot be counted, the one that stands for it is looked for all the same.
  Task<> follow_source_after_drop() {
    const json::Object target =
        with_container_symbol(context_, perceived_target(drag_.target, perceived_place(drag_.target)));
    const ExecutorResult<std::optional<std::int64_t>> standing =
        co_await read_script<std::optional<std::int64_t>>(context_, source_.handle, js::kStandIns, {target});
    if (standing && !*standing) co_return;
    if (standing && **standing != 1) {
      after_drop_ = **standing == 0 ? SourceAfterDrop::LeftItsPlace : SourceAfterDrop::Untold;
      co_return;
    }
    stand_in_ = co_await stand_in_for(source_.handle, target);
    after_drop_ = stand_in_ ? SourceAfterDrop::StoodIn : SourceAfterDrop::Unread;
  }

  // A destination rendered anew is judged by the one element that stands for it, like the source; without one, by what
  // the page left of it.
  Task<> follow_destination_after_drop() {
    const actions::ExecutionTarget& target = *drag_.target_element;
    destination_stand_in_ = co_await stand_in_for(
        destination_->handle, with_container_symbol(context_, perceived_target(target, perceived_place(target))));
  }

  // The element itself while it is in the page, else the one element that stands for the perceived target there.
  Task<std::optional<OwnedReference>> stand_in_for(const OwnedReference& element, const json::Object& perceived) {
    co_return (co_await element_from_script(context_, element, js::kStandIn, {perceived})).value_or(std::nullopt);
  }

  // The lookup of an end has already refused a place that its records leave unclear.
  std::optional<PerceivedPlace> perceived_place(const actions::ExecutionTarget& target) const {
    return executor::perceived_place(context_, target).value_or(std::nullopt);
  }

  const BridgeReference& source_now() const { return stand_in_ ? stand_in_->get() : source_.handle.get(); }
  const BridgeReference& destination_now() const {
    return destination_stand_in_ ? destination_stand_in_->get() : destination_->handle.get();
  }

  // Whether the element has a box.
  ExecutorTask<bool> centre_and_measure(DragEnd& end) {
    CO_TRY(co_await scroll_into_view(context_, end.handle, "center"));
    const std::optional<BoundingBox> box =
        CO_TRY(co_await wait_for_bounding_box(context_, end.handle, end.document, 0));
    if (box) end.rest.box = *box;
    co_return box.has_value();
  }

  Task<Anchor> choose_grip() {
    const BoundingBox box = source_.rest.box;
    const std::optional<Point>& verified = drag_.target.verified_hit_offset;
    if (verified && box.holds_offset(*verified)) co_return Anchor{.offset_px = *verified};

    const auto handle_from_centre =
        co_await read_script<Point>(context_, source_.handle, js::kGrabPoint, {}, actions::read_execution_point);
    const Point preferred = box.at(kCentreFraction + handle_from_centre.value_or(Point{}));
    const Point start = (co_await ElementProbe(context_, source_.handle, source_.document).drag_start(preferred, box))
                            .value_or(preferred);
    co_return Anchor{.fraction = {box.width > 0 ? (start.x - box.x) / box.width : kCentreFraction.x,
                                  box.height > 0 ? (start.y - box.y) / box.height : kCentreFraction.y}};
  }

  // The button goes down only while the source, and the destination, still stand for their targets, and once it is
  // down it comes up again, whatever fails in between. A press that the page was kept from, as the source or the
  // destination no longer stood for its target when the button went down, or one that reached another element, carries
  // nothing, and its release is kept from the page too.
  ExecutorTask<> press_carry_and_release(Mouse& mouse) {
    const PressHold hold = press_hold();
    CO_TRY(co_await arm_press_record(context_, source_.handle, hold));
    CO_TRY(co_await mouse.press_down());
    if (const ExecutorResult<> pressed = co_await confirm_press(hold); !pressed) {
      co_await async::ignore_result(mouse.let_go());
      co_await async::ignore_result(run_script(context_, source_.handle, js::kEndClickArrival));
      co_return pressed;
    }
    ExecutorResult<> carried = co_await (destination_ ? carry_to_destination(mouse) : carry_by_offset(mouse));
    if (carried) carried = co_await rest_on_drop_point(mouse);
    const ExecutorResult<> connected = co_await note_connected();
    const ExecutorResult<> released = co_await mouse.let_go();
    CO_TRY(carried);
    CO_TRY(connected);
    co_return released;
  }

  PressHold press_hold() const {
    return {.identity = source_.identity,
            .destination = destination_ ? std::optional(destination_->handle.get()) : std::nullopt,
            .destination_identity = destination_ ? destination_->identity : std::nullopt,
            .keeps_stray_press = true};
  }

  // A drag's press has arrived when it reached the source, as a click's must.
  ExecutorTask<> confirm_press(const PressHold& hold) {
    const ExecutorResult<std::optional<MissedArrival>> missed =
        co_await read_missed_arrival(context_, source_.handle, js::kPressArrival, {});
    if (!missed) {
      co_return fail(ExecutorError::message("could not confirm that the press reached the dragged element: " +
                                            missed.error().text()));
    }
    if (!*missed) co_return {};
    if ((*missed)->withheld) co_return fail(changed_at_press(hold, *(*missed)->withheld));
    co_return fail(
        ExecutorError::message("the press did not reach the dragged element: " + (*missed)->missed.value_or("")));
  }

  ExecutorTask<> carry_to_destination(Mouse& mouse) {
    DragEnd& destination = *destination_;
    destination.rest = CO_TRY(co_await approach_pointer_target(context_, mouse, destination.handle,
                                                               destination.document, destination.rest.box,
                                                               {.fraction = kCentreFraction, .offset_px = offset()}));
    destination.state_before = CO_TRY(co_await read_state(destination.handle));
    if (draggable_) {
      co_await async::ignore_result(
          protocol::bridge_invoke(context_.peer, js::kDropOnElement,
                                  {source_.handle, destination.handle, drop_input(destination.rest.pointer)}));
    }
    co_return {};
  }

  ExecutorTask<> carry_by_offset(Mouse& mouse) {
    const Point start = source_.rest.pointer;
    if (draggable_) {
      co_await async::ignore_result(
          run_script(context_, context_.page, js::kDropAtPoint, {drop_input(start + offset())}));
      // A page that took the drop and rendered the source anew has another element under the pointer now, which the
      // browser's own drag would carry off as well. The button comes up where it went down. So it does on a page that
      // the drop took elsewhere; a source that cannot be read otherwise may have been rendered anew all the same.
      const ExecutorResult<bool> connected = co_await read_script<bool>(context_, source_.handle, js::kIsConnected);
      if (!connected && !protocol::mentions_navigation_race(connected.error().text())) {
        co_return fail(ExecutorError::message("could not read whether the dragged element is still on the page: " +
                                              connected.error().text()));
      }
      if (!connected || !*connected) co_return {};
    }
    co_return co_await mouse.move_straight(start, offset());
  }

  // A list that reorders under the pointer may hold off for a moment after each reorder, or follow only a pointer
  // that keeps still, and the browser's own drag repeats its events while it does. So the pointer rests on the drop
  // point, and is set there again after each rest, until the source keeps still: the button comes up on a page that
  // has done what the pointer asked of it, however fast the machine is. One that still moves after a few rests is let
  // go of all the same, and judged once it has come to rest.
  ExecutorTask<> rest_on_drop_point(Mouse& mouse) {
    const AtRest rest = CO_TRY(co_await rest_until_still(source_.handle.get(), &mouse));
    let_go_still_ = rest != AtRest::Moving;
    if (!let_go_still_) {
      logging::info(kLogTarget, "drag let go while its source still moved",
                    {{"rests", kMaxRests}, {"label", std::string(label())}});
    }
    co_return {};
  }

  // Rests until the element keeps still, at most `kMaxRests` times after the first. With a mouse, the pointer is set on
  // the drop point again after each rest.
  ExecutorTask<AtRest> rest_until_still(const BridgeReference& element, Mouse* mouse) {
    std::optional<BoundingBox> box;
    for (int rest = 0; rest <= kMaxRests; ++rest) {
      if (rest > 0 && mouse) CO_TRY(co_await mouse->move_in_place());
      if (!CO_TRY(co_await rest_in_page(element))) co_return AtRest::Left;
      const std::optional<BoundingBox> now = CO_TRY(co_await read_bounding_box(context_, element, source_.document));
      if (rest > 0 && kept_still(box, now)) co_return AtRest::Still;
      box = now;
    }
    co_return AtRest::Moving;
  }

  // Whether the element is still in the page after the rest.
  ExecutorTask<bool> rest_in_page(const BridgeReference& element) {
    const json::Object rest = {{"frames", kFramesOfRest}, {"atLeastMs", kRestBeforeRelease.count()}};
    return read_script<bool>(context_, element, js::kConnectedAfterFrames, {rest});
  }

  // A page may render the source or the destination anew on the drop itself, before the button comes up; that alone
  // is no failure, and the drag is judged by what stands for them after the release. A page that cannot be asked is.
  ExecutorTask<> note_connected() {
    bool connected = CO_TRY(co_await read_script<bool>(context_, source_.handle, js::kIsConnected));
    if (destination_) connected &= CO_TRY(co_await read_script<bool>(context_, destination_->handle, js::kIsConnected));
    if (!connected) {
      logging::debug(kLogTarget, "drag source or destination rendered anew before the release",
                     {{"label", std::string(label())}});
    }
    co_return {};
  }

  ExecutorTask<ActionResult> judge(const NearbyTextChanges& changes) {
    const std::optional<RangeInfo> range =
        (co_await read_script<std::optional<RangeInfo>>(context_, source_now(), js::kRangeInfo, {}, kRangeInfo))
            .value_or(std::nullopt);
    co_return co_await (range ? judge_slider(*range, changes) : judge_element(changes));
  }

  // A drag of a few steps is within the thumb's own width, so the arrow keys add those steps.
  ExecutorTask<ActionResult> judge_slider(RangeInfo range, const NearbyTextChanges& changes) {
    const double step_px = source_.rest.box.width / ((range.max - range.min) / range.step);
    const std::int64_t steps = rounded(drag_.delta_x / step_px);
    const bool nudges = steps != 0 && steps >= -kMaxNudges && steps <= kMaxNudges;
    const std::string_view key = steps > 0 ? "ArrowRight" : "ArrowLeft";

    const std::optional<double> dragged_value = co_await read_range_value();
    std::optional<double> value = dragged_value;
    if (nudges) {
      CO_TRY(co_await invoke_method(context_, source_now(), "focus"));
      CO_TRY(co_await press_named_keys(context_, std::vector(std::abs(steps), key), kPauseBetweenNudges));
      value = co_await read_range_value();
    }

    // A value that cannot be read is no change, and no proof of none: the page may have moved the thumb.
    if (!value || !source_.state_before.range_value) {
      ActionResult unread = failed_action_result(
          fmt::format("Could not tell whether the drag of \"{}\" landed: the range value could not be read.", label()));
      unread.page_acted = true;
      co_return unread;
    }
    if (value == source_.state_before.range_value && !changes.any()) {
      co_return did_not_land(
          fmt::format("the range value did not change (still {}) and no nearby text changed — the "
                      "slider may be at its limit or inert",
                      number_text(value)));
    }
    if (!nudges) co_return page_acted_result(fmt::format("{} Range value: {}.", dragged_by_text(), number_text(value)));
    co_return page_acted_result(fmt::format("Nudged \"{}\" by {} steps ({}). Value: {} → {}.", label(), steps, key,
                                            number_text(dragged_value), number_text(value)));
  }

  ExecutorTask<ActionResult> judge_element(const NearbyTextChanges& changes) {
    const std::optional<BoundingBox> box =
        (co_await read_bounding_box(context_, source_now(), source_.document)).value_or(std::nullopt);
    const bool moved = box && axis_distance(source_.rest.box.origin(), box->origin()) >= kMinMovementPx;
    const DragState state = CO_TRY(co_await read_state(source_now()));
    const bool destination_changed = co_await has_destination_changed();

    // A page that renders its elements anew on a drop has done nothing by that alone: only a source that moved, changed
    // or left its place, a destination that changed, or text that changed near the source shows that the drag landed.
    const bool landed = moved || state.outer_html != source_.state_before.outer_html ||
                        after_drop_ == SourceAfterDrop::LeftItsPlace || destination_changed || changes.any();
    if (!landed && (after_drop_ == SourceAfterDrop::Untold || after_drop_ == SourceAfterDrop::Unread)) {
      co_return failed_action_result(fmt::format("Could not tell whether the drag of \"{}\" landed.", label()));
    }
    if (!landed) {
      co_return did_not_land(
          "no observable change — the element did not move and no value, aria, or nearby text changed (the target may "
          "be inert, at its limit, or not the right drag handle)");
    }
    co_return page_acted_result(fmt::format("{} Element now at {}.",
                                            destination_ ? dragged_onto_text() : dragged_by_text(),
                                            box ? rounded_pair(box->x, box->y) : "unknown"));
  }

  Task<bool> has_destination_changed() {
    if (!destination_) co_return false;
    const ExecutorResult<DragState> state = co_await read_state(destination_now());
    co_return state.has_value() && state->outer_html != destination_->state_before.outer_html;
  }

  ExecutorTask<DragState> read_state(const BridgeReference& element) {
    return read_script<DragState>(context_, element, js::kDragState, {}, kDragState);
  }

  // Nothing where the value cannot be read.
  Task<std::optional<double>> read_range_value() {
    co_return (co_await read_script<std::optional<double>>(context_, source_now(), js::kRangeValue))
        .value_or(std::nullopt);
  }

  Point offset() const { return {drag_.delta_x, drag_.delta_y}; }

  json::Object drop_input(Point end) const { return {{"start", to_json(source_.rest.pointer)}, {"end", to_json(end)}}; }

  std::string_view label() const { return target_label(drag_.target, kShortLabelCharacters); }

  std::string dragged_by_text() const {
    const Point start = source_.rest.pointer;
    return fmt::format("Dragged \"{}\" by ({}, {})px from {}.", label(), number_text(drag_.delta_x),
                       number_text(drag_.delta_y), rounded_pair(start.x, start.y));
  }

  std::string dragged_onto_text() const {
    const Point end = destination_->rest.pointer;
    return fmt::format("Dragged \"{}\" onto \"{}\" at {}.", label(),
                       target_label(*drag_.target_element, kShortLabelCharacters), rounded_pair(end.x, end.y));
  }

  ActionResult did_not_land(std::string_view reason) const {
    return failed_action_result(fmt::format("Drag did not land on \"{}\": {}.", label(), reason));
  }

  ExecutionContext& context_;
  const actions::Drag& drag_;
  DragEnd source_;
  std::optional<DragEnd> destination_;
  // Whether the source takes part in HTML drag and drop, whose events a pointer alone does not always bring about.
  bool draggable_ = false;
  // What became of the source, and the element that stands for it since the drop rendered it anew.
  SourceAfterDrop after_drop_ = SourceAfterDrop::InPlace;
  std::optional<OwnedReference> stand_in_;
  // The destination, or the element that stands for it since the drop.
  std::optional<OwnedReference> destination_stand_in_;
  // Whether the source kept still, or left the page, before the button came up.
  bool let_go_still_ = true;
};

}  // namespace

ExecutorTask<ActionResult> execute_drag(ExecutionContext& context, const actions::Drag& drag) {
  TargetElement found = CO_TRY(co_await find_target_element(context, drag.target));
  DragEnd source = {.handle = CO_TRY(std::move(found.element)),
                    .identity = std::move(found.identity),
                    .document = ElementDocument::of(drag.target)};
  std::optional<DragEnd> destination;
  if (drag.target_element) {
    TargetElement end = CO_TRY(co_await find_target_element(
        context, *drag.target_element, ExecutorError::message("Drag destination not found"), TargetRole::DroppedOnto));
    destination = DragEnd{.handle = CO_TRY(std::move(end.element)),
                          .identity = std::move(end.identity),
                          .document = ElementDocument::of(*drag.target_element)};
  }
  co_return co_await DragGesture(context, drag, std::move(source), std::move(destination)).run();
}

}  // namespace galvertine::executor
