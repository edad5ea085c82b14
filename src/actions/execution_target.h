// How the decision service names an element of the page.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/point.h"
#include "json/read.h"

namespace galvertine::actions {

using ExecutionPoint = base::Point;

// The scroll offsets of an inner scroll container.
struct ContainerScrollRecipe {
  std::string selector;
  double top = 0;
  double left = 0;
};

// Narrows to the elements that match.
struct Locator {
  std::string selector;
};

// Enters the frame whose element matches.
struct FrameLocator {
  std::string selector;
};

// Keeps the first match.
struct First {};

using LocatorStep = std::variant<Locator, FrameLocator, First>;

struct ExecutionTarget {
  // The element's name for people; may be blank.
  std::string label;
  std::optional<std::string> input_label;
  std::string tag;
  // Applies inside the innermost shadow root, when there is one.
  std::string selector;
  // Leads from the page to the element; may be empty.
  std::vector<LocatorStep> locator_steps;
  // Has ">>S>>" at each shadow-root boundary.
  std::optional<std::string> fallback_dom_path;
  bool in_shadow_root = false;
  bool inside_frame = false;
  std::optional<double> x;
  std::optional<double> y;
  // An offset inside the element at which the service verified that a click lands.
  std::optional<ExecutionPoint> verified_hit_offset;
  // Where the window and the element's container were scrolled to when the service found it.
  std::optional<ExecutionPoint> discovery_scroll;
  std::optional<ContainerScrollRecipe> discovery_container_scroll;
};

// Both refuse unknown members. Page scripts answer points in the same form.
json::ReadResult<ExecutionPoint> read_execution_point(const json::Value& value);
json::ReadResult<ExecutionTarget> read_execution_target(const json::Value& value);

}  // namespace galvertine::actions
