// A map of the plane into another that keeps straight lines straight and parallel ones parallel, as the CSS transforms
// of two dimensions do: the point (u, v) goes to origin + u × x_axis + v × y_axis. A frame's document is shown through
// one in the page that holds it.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "base/point.h"

namespace galvertine::base {

// A box by its corner and its size.
struct Bounds {
  Point origin;
  Point size;
};

struct PlaneMap {
  // Below this, the axes are taken to lie along one line.
  static constexpr double kFlatDeterminant = 1e-9;

  Point origin;
  Point x_axis{1, 0};
  Point y_axis{0, 1};

  // Where the map takes a distance, which does not move with the origin.
  constexpr Point turn(Point distance) const { return x_axis * distance.x + y_axis * distance.y; }
  constexpr Point apply(Point point) const { return origin + turn(point); }
  // `inner`, then this.
  constexpr PlaneMap after(const PlaneMap& inner) const {
    return {.origin = apply(inner.origin), .x_axis = turn(inner.x_axis), .y_axis = turn(inner.y_axis)};
  }
  // Whether the map moves the plane without turning, stretching or mirroring it.
  constexpr bool shifts_only() const { return x_axis == Point{1, 0} && y_axis == Point{0, 1}; }
  // The map that takes each point back to where this one took it from; nothing where this one flattens the plane.
  std::optional<PlaneMap> inverse() const {
    const double determinant = x_axis.x * y_axis.y - y_axis.x * x_axis.y;
    if (!(std::abs(determinant) > kFlatDeterminant)) return std::nullopt;
    PlaneMap back = {.x_axis = Point{y_axis.y, -x_axis.y} * (1 / determinant),
                     .y_axis = Point{-y_axis.x, x_axis.x} * (1 / determinant)};
    back.origin = back.turn(origin) * -1;
    return back;
  }
  // The bounds of where the map takes the box's corners.
  constexpr Bounds bounds_of(const Bounds& box) const {
    const std::array<Point, 4> corners = {apply(box.origin), apply(box.origin + Point{box.size.x, 0}),
                                          apply(box.origin + box.size), apply(box.origin + Point{0, box.size.y})};
    Point low = corners[0];
    Point high = corners[0];
    for (const Point corner : corners) {
      low = {std::min(low.x, corner.x), std::min(low.y, corner.y)};
      high = {std::max(high.x, corner.x), std::max(high.y, corner.y)};
    }
    return {.origin = low, .size = high - low};
  }

  bool operator==(const PlaneMap&) const = default;
};

}  // namespace galvertine::base
