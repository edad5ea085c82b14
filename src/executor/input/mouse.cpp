#include "executor/input/mouse.h"

#include <algorithm>
#include <cmath>

#include "base/numbers.h"
#include "base/random.h"
#include "executor/input/human_timing.h"

namespace galvertine::executor {
namespace {

// How many steps a distance is covered in.
struct Pace {
  double step_px;
  int min_steps;
  int max_steps;

  int steps_for(Point distance) const {
    return std::clamp(base::saturating_cast<int>(std::round(length(distance) / step_px)), min_steps, max_steps);
  }
};

constexpr Pace kCurvePace = {.step_px = 11, .min_steps = 8, .max_steps = 38};
constexpr double kMaxBendShare = 0.22;
constexpr MillisecondRange kCurveStepPause = {3, 13};

constexpr double kStraightStepPx = 5;
constexpr int kMinStraightSteps = 5;

constexpr Pace kWheelPace = {.step_px = 120, .min_steps = 3, .max_steps = 8};
constexpr double kMinNotchShare = 0.35;
constexpr double kMaxNotchShare = 0.6;
constexpr MillisecondRange kNotchPause = {18, 55};

constexpr MillisecondRange kButtonHoldTime = {55, 120};

double ease_in_and_out(double progress) {
  return progress < 0.5 ? 2 * progress * progress : 1 - std::pow(2 - 2 * progress, 2) / 2;
}

}  // namespace

std::vector<Point> curved_path(Point start, Point target, double curve_bound_px, double sway) {
  const Point line = target - start;
  const double distance = length(line);
  const Point normal = Point{-line.y, line.x} * (1 / std::fmax(distance, 1));
  const Point control = (start + target) * 0.5 + normal * (std::fmin(curve_bound_px, kMaxBendShare * distance) * sway);

  const int steps = kCurvePace.steps_for(line);
  std::vector<Point> path;
  for (int step = 1; step <= steps; ++step) {
    const double done = ease_in_and_out(static_cast<double>(step) / steps);
    const double left = 1 - done;
    path.push_back(start * (left * left) + control * (2 * left * done) + target * (done * done));
  }
  return path;
}

std::vector<Point> wheel_notches(Point distance) {
  std::vector<Point> notches;
  for (int left = kWheelPace.steps_for(distance); left > 0; --left) {
    const double share = left == 1 ? 1 : std::lerp(kMinNotchShare, kMaxNotchShare, base::random_unit());
    notches.push_back({std::round(distance.x * share), std::round(distance.y * share)});
    distance = distance - notches.back();
  }
  return notches;
}

ExecutorTask<Mouse> Mouse::acquire(ExecutionContext& context) {
  OwnedReference mouse = CO_TRY(co_await get_page_property(context, "mouse"));
  co_return Mouse(context, std::move(mouse));
}

ExecutorTask<> Mouse::move_jittered(Point target, double curve_bound_px) {
  for (const Point point : curved_path(context_.pointer_position, target, curve_bound_px, base::random_unit() - 0.5)) {
    CO_TRY(co_await send("move", point));
    co_await pause_for(kCurveStepPause);
  }
  CO_TRY(co_await send("move", target));
  context_.pointer_position = target;
  co_return {};
}

ExecutorTask<> Mouse::move_straight(Point start, Point distance) {
  const int steps =
      std::max(base::saturating_cast<int>(std::ceil(length(distance) / kStraightStepPx)), kMinStraightSteps);
  for (int done = 0; done < steps; ++done) {
    CO_TRY(co_await send("move", start + distance * ((done + 1.0) / steps)));
  }
  context_.pointer_position = start + distance;
  co_return {};
}

ExecutorTask<> Mouse::move_in_place() {
  return send("move", context_.pointer_position);
}

ExecutorTask<> Mouse::click(Point point, actions::ClickButton button, std::uint8_t click_count) {
  return send(
      "click", point,
      json::Object{
          {"button", actions::to_string(button)}, {"clickCount", click_count}, {"delay", kButtonHoldTime.draw()}});
}

ExecutorTask<> Mouse::press_down() {
  return invoke_method(context_, mouse_, "down");
}

ExecutorTask<> Mouse::let_go() {
  return invoke_method(context_, mouse_, "up");
}

ExecutorTask<> Mouse::turn_wheel(Point distance) {
  for (const Point notch : wheel_notches(distance)) {
    CO_TRY(co_await send("wheel", notch));
    co_await pause_for(kNotchPause);
  }
  co_return {};
}

Task<> Mouse::release() {
  co_await async::ignore_result(mouse_.release());
}

ExecutorTask<> Mouse::send(std::string_view method, Point point, std::optional<json::Object> options) {
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
    co_return fail(ExecutorError::message("non-finite browser coordinate"));
  }
  BridgeArgs args = {point.x, point.y};
  if (options) args.emplace_back(*std::move(options));
  co_return co_await invoke_method(context_, mouse_, method, std::move(args));
}

}  // namespace galvertine::executor
