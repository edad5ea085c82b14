// What the runtime perceived of each element and keeps to itself: the text of the row that holds it, and whether other
// perceived elements read like it, as the controls of a list's rows do. Before an action the located element is checked
// against it, so that a list that has shifted or recycled its rows does not get the neighbour's control pressed.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "actions/execution_target.h"
#include "json/value.h"

namespace galvertine::executor {

struct PerceivedPlace {
  // Outside the element itself; empty when no ancestor adds text to it.
  std::string row_text;
  // Whether another element of the perception has its tag and text.
  bool is_alike = false;
};

class PerceivedPlaces {
 public:
  // Takes each record's "rowText" out of `elements`, which the service is never sent.
  static PerceivedPlaces take_from(json::Array& elements);

  // The place of the element that the target names. Nothing when no record has its selector (and, for an element found
  // in a scrolled container, its container's position), or when the records of that name disagree.
  std::optional<PerceivedPlace> of(const actions::ExecutionTarget& target) const;

 private:
  struct Entry {
    std::optional<double> container_top;
    std::optional<double> container_left;
    PerceivedPlace place;
  };
  std::unordered_map<std::string, std::vector<Entry>> by_selector_;
};

}  // namespace galvertine::executor
