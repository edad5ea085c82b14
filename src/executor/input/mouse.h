// The page's real mouse. It never jumps: it travels from where it was last left, and records where it arrives.
#pragma once

#include <cstdint>
#include <vector>

#include "actions/execution_action.h"
#include "executor/page/geometry.h"
#include "executor/page/page_calls.h"

namespace galvertine::executor {

// Bounds on how far a path bends, for a free approach and for one that must keep close to the straight line.
inline constexpr double kWideCurvePx = 90;
inline constexpr double kTightCurvePx = 8;

// The points of an eased curve after `start`, ending on `target`. `sway`, from -0.5 to 0.5, picks its side and depth.
std::vector<Point> curved_path(Point start, Point target, double curve_bound_px, double sway);

// Splits a wheel distance into a few uneven notches of whole pixels.
std::vector<Point> wheel_notches(Point distance);

class Mouse {
 public:
  static ExecutorTask<Mouse> acquire(ExecutionContext& context);

  // A path that fails leaves the recorded position as it was.
  ExecutorTask<> move_jittered(Point target, double curve_bound_px);
  // In even steps and without pauses, as for carrying something.
  ExecutorTask<> move_straight(Point start, Point distance);
  // Sends the pointer again to where it is, as a pointer held still: the browser's own drag repeats its events then.
  ExecutorTask<> move_in_place();

  ExecutorTask<> click(Point point, actions::ClickButton button, std::uint8_t click_count);
  ExecutorTask<> press_down();
  ExecutorTask<> let_go();
  ExecutorTask<> turn_wheel(Point distance);
  // Done with the mouse before the owner's other work; otherwise it is released when this is destroyed.
  Task<> release();

 private:
  Mouse(ExecutionContext& context, OwnedReference mouse) : context_(context), mouse_(std::move(mouse)) {}

  ExecutorTask<> send(std::string_view method, Point point, std::optional<json::Object> options = std::nullopt);

  ExecutionContext& context_;
  OwnedReference mouse_;
};

}  // namespace galvertine::executor
