// What the runtime perceived of each element and keeps to itself: the text of the row that holds it, and whether other
// perceived elements read like it, as the controls of a list's rows do. Before an action the located element is checked
// against it, so that a list that has shifted or recycled its rows does not get the neighbour's control pressed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "actions/execution_target.h"
#include "base/point.h"
#include "base/result.h"
#include "json/value.h"

namespace galvertine::executor {

struct PerceivedPlace {
  // Outside the element itself; empty when no ancestor adds text to it.
  std::string row_text;
  // Whether another element of the perception has its tag and text.
  bool is_alike = false;
  // Where the rows of alike elements read the same, or read nothing: the element's order among those that read so.
  std::optional<std::int64_t> row_order;
  // Whether other perceived elements lie inside it, as a board's column holds its cards: what it reads is then what it
  // holds.
  bool holds_others = false;
  // The names that the record gave the element besides its text, as the record cut them: its aria-label, title and
  // alt where it had them. A day of a calendar reads "15" in every month, and its title tells which.
  json::Object names;

  bool operator==(const PerceivedPlace&) const = default;
};

// How far a frame on the way to an element had its own window scrolled when the element was found there, the frame
// named by its path from the page.
struct FrameScroll {
  std::string frame_path;
  base::Point scroll;

  bool operator==(const FrameScroll&) const = default;
};

// The row of an action's target as the check before the action read it again, where an earlier action of the same
// decision acted in that row and so changed what it reads: the target is held to it in place of the row perceived.
struct RowReadAgain {
  // The target's selector.
  std::string selector;
  std::string row_text;
  std::optional<std::int64_t> row_order;
};

// Records of one selector that stand in different rows, with nothing in the target to tell which of them it names: a
// list scrolled with the window, or alike components and frames, can show different rows under one selector.
struct UnclearPlace {
  // Two of the rows, in the order perceived, and the order of each among alike controls whose rows read so, where that
  // tells it apart.
  std::string first_row;
  std::string second_row;
  std::optional<std::int64_t> first_order;
  std::optional<std::int64_t> second_order;
};

class PerceivedPlaces {
 public:
  // Takes each record's "rowText", "rowOrder" and "holdsPassword" out of `elements`, which the service is never sent.
  static PerceivedPlaces take_from(json::Array& elements);

  // Whether a record of the target's selector was perceived, and none of them holding a password (by its type, by
  // asking the browser for a password or a one-time code, or by drawing its characters as dots). Where not, what is
  // typed into the target is told of by its length alone, wherever it is told.
  bool may_show_typing(const actions::ExecutionTarget& target) const;

  // The place of the element that the target names. Nothing when no record has its selector (and, for an element found
  // in a scrolled container, its container and the container's position). Where records of that name disagree, what the
  // target carries picks the records that it was made from: its tag and label, its discovery scroll and its DOM path;
  // when that does not settle it, the place is unclear.
  Result<std::optional<PerceivedPlace>, UnclearPlace> of(const actions::ExecutionTarget& target) const;

  // How far the frames on the way to the element that the target names had their windows scrolled when it was found,
  // outermost first, as the first of the records that the target was made from tells; nothing where no record of it
  // lies in a frame.
  std::vector<FrameScroll> frame_scrolls(const actions::ExecutionTarget& target) const;

 private:
  struct Entry {
    std::string container;
    std::optional<double> container_top;
    std::optional<double> container_left;
    std::optional<double> scroll_x;
    std::optional<double> scroll_y;
    std::string path;
    std::string tag;
    std::string text;
    std::vector<FrameScroll> frames;
    PerceivedPlace place;
  };
  using Entries = std::vector<const Entry*>;

  // The records of the target's selector found in its container, where that stood when the target was found.
  Entries found_there(const actions::ExecutionTarget& target) const;
  // Of those, the ones that the target was made from, as far as what it carries tells them apart; all of them where it
  // tells none.
  static Entries made_from(const actions::ExecutionTarget& target, const Entries& there);

  // The one place of them all, alike when any of them is; nothing when they stand in different rows.
  static std::optional<PerceivedPlace> common_place(const Entries& entries);

  std::unordered_map<std::string, std::vector<Entry>> by_selector_;
  std::unordered_set<std::string> password_selectors_;
};

}  // namespace galvertine::executor
