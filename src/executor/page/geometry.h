// Points and boxes in CSS pixels. Unless said otherwise they are measured from the corner of the page's viewport, as
// the SDK's mouse and "boundingBox" have it.
#pragma once

#include <cmath>

#include "base/point.h"
#include "json/value.h"

namespace galvertine::executor {

using base::Point;

inline double length(Point vector) {
  return std::hypot(vector.x, vector.y);
}

// The larger of the distances along the two axes.
inline double axis_distance(Point from, Point to) {
  return std::fmax(std::abs(to.x - from.x), std::abs(to.y - from.y));
}

inline constexpr Point kCentreFraction = {0.5, 0.5};

struct BoundingBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  Point origin() const { return {x, y}; }
  Point size() const { return {width, height}; }
  // The point at these fractions of the width and the height.
  Point at(Point fraction) const { return {x + width * fraction.x, y + height * fraction.y}; }
  // The edges count as inside.
  bool holds_offset(Point offset) const {
    return offset.x >= 0 && offset.x <= width && offset.y >= 0 && offset.y <= height;
  }
};

inline json::Object to_json(Point point) {
  return {{"x", point.x}, {"y", point.y}};
}

}  // namespace galvertine::executor
