// A map of the plane into another, as the browser shows a plane through transforms: those of two dimensions keep
// straight lines straight and parallel ones parallel, and the point (u, v) goes to origin + u × x_axis + v × y_axis; a
// perspective, or a turn in three dimensions, also divides by 1 + u × perspective.x + v × perspective.y, so that a box
// goes to a quadrilateral that is no parallelogram. A frame's document is shown through one in the page that holds it.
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
  Point origin;
  Point x_axis{1, 0};
  Point y_axis{0, 1};
  Point perspective{0, 0};

  // Where the map takes a point. Beyond the map's horizon, where nothing is shown, the point is kept as it is.
  constexpr Point apply(Point point) const {
    const double depth = 1 + perspective.x * point.x + perspective.y * point.y;
    const Point moved = origin + x_axis * point.x + y_axis * point.y;
    if (!(depth > kFlatDepth)) return point;
    return {moved.x / depth, moved.y / depth};
  }
  // `inner`, then this.
  constexpr PlaneMap after(const PlaneMap& inner) const {
    return from_rows(product(rows(), inner.rows())).value_or(*this);
  }
  // This, then a move by `distance`.
  constexpr PlaneMap shifted(Point distance) const { return PlaneMap{.origin = distance}.after(*this); }
  // Whether the map only moves the plane.
  constexpr bool is_translation() const {
    return x_axis == Point{1, 0} && y_axis == Point{0, 1} && perspective == Point{0, 0};
  }
  // The map that takes each point back to where this one took it from; nothing where this one flattens the plane.
  std::optional<PlaneMap> inverse() const {
    const Rows m = rows();
    const double determinant = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!(std::abs(determinant) > kFlatDeterminant)) return std::nullopt;
    // The adjugate is the inverse up to a factor, which the scaling to a last entry of 1 cancels.
    const Rows adjugate = {{{m[1][1] * m[2][2] - m[1][2] * m[2][1], m[0][2] * m[2][1] - m[0][1] * m[2][2],
                             m[0][1] * m[1][2] - m[0][2] * m[1][1]},
                            {m[1][2] * m[2][0] - m[1][0] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0],
                             m[0][2] * m[1][0] - m[0][0] * m[1][2]},
                            {m[1][0] * m[2][1] - m[1][1] * m[2][0], m[0][1] * m[2][0] - m[0][0] * m[2][1],
                             m[0][0] * m[1][1] - m[0][1] * m[1][0]}}};
    return from_rows(adjugate);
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

 private:
  using Rows = std::array<std::array<double, 3>, 3>;
  static constexpr double kFlatDepth = 1e-9;
  // Below this, the map's axes are taken to lie along one line.
  static constexpr double kFlatDeterminant = 1e-9;

  // The matrix that takes (u, v, 1) to a multiple of the point's (x, y, 1).
  constexpr Rows rows() const {
    return {{{x_axis.x, y_axis.x, origin.x}, {x_axis.y, y_axis.y, origin.y}, {perspective.x, perspective.y, 1}}};
  }
  static constexpr Rows product(const Rows& outer, const Rows& inner) {
    Rows rows{};
    for (std::size_t row = 0; row < 3; ++row) {
      for (std::size_t column = 0; column < 3; ++column) {
        for (std::size_t index = 0; index < 3; ++index) rows[row][column] += outer[row][index] * inner[index][column];
      }
    }
    return rows;
  }
  // Scaled to keep its last entry 1; nothing where that entry vanishes.
  static constexpr std::optional<PlaneMap> from_rows(const Rows& rows) {
    const double scale = rows[2][2];
    if (scale <= kFlatDepth && scale >= -kFlatDepth) return std::nullopt;
    return PlaneMap{.origin = {rows[0][2] / scale, rows[1][2] / scale},
                    .x_axis = {rows[0][0] / scale, rows[1][0] / scale},
                    .y_axis = {rows[0][1] / scale, rows[1][1] / scale},
                    .perspective = {rows[2][0] / scale, rows[2][1] / scale}};
  }
};

}  // namespace galvertine::base
