// A place or a distance on a page, in CSS pixels. What it is measured from is up to whatever holds it.
#pragma once

namespace galvertine::base {

struct Point {
  double x = 0;
  double y = 0;

  bool operator==(const Point&) const = default;
};

constexpr Point operator+(Point left, Point right) {
  return {left.x + right.x, left.y + right.y};
}
constexpr Point operator-(Point left, Point right) {
  return {left.x - right.x, left.y - right.y};
}
constexpr Point operator*(Point point, double factor) {
  return {point.x * factor, point.y * factor};
}

}  // namespace galvertine::base
