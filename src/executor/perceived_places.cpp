#include "executor/perceived_places.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "json/view.h"

namespace galvertine::executor {
namespace {

constexpr std::string_view kRowTextKey = "rowText";
constexpr std::string_view kRowOrderKey = "rowOrder";
constexpr std::string_view kHoldsPasswordKey = "holdsPassword";

// The attributes that name an element besides its text, as the page's rule of the element perceived reads them; not a
// field's placeholder, a prompt that pages change as the field takes the focus.
constexpr std::array<std::string_view, 3> kNamingAttributes = {"aria-label", "title", "alt"};

json::Object names_of(json::View record) {
  json::Object names;
  for (const std::string_view name : kNamingAttributes) {
    if (const auto value = record["attrs"][name].non_empty_string()) names.emplace(name, *value);
  }
  return names;
}

std::pair<std::string, std::string> likeness_of(json::View record) {
  return {std::string(record["tag"].string().value_or("")), std::string(record["text"].string().value_or(""))};
}

// The paths of the records, in order, so that those inside an element's path follow it.
std::vector<std::string> sorted_paths(const json::Array& elements) {
  std::vector<std::string> paths;
  for (const json::Value& element : elements) {
    if (auto path = json::View(element)["path"].string(); path && !path->empty()) paths.emplace_back(*path);
  }
  std::ranges::sort(paths);
  return paths;
}

// Whether a record lies inside the element at `path`: below it in its document, its shadow root or its frame.
bool holds_a_record(const std::vector<std::string>& sorted, std::string_view path) {
  if (path.empty()) return false;
  const std::string below = std::string(path) + ">";
  const auto next = std::ranges::lower_bound(sorted, below);
  return next != sorted.end() && next->starts_with(below);
}

// Where the record's frames had their windows scrolled as it was found, outermost first; an entry without both offsets
// tells nothing of its frame.
std::vector<FrameScroll> frame_scrolls_of(json::View record) {
  std::vector<FrameScroll> frames;
  const json::Array* listed = record["discoveryFrames"].array();
  if (!listed) return frames;
  for (const json::View entry : *listed) {
    const auto path = entry["framePath"].non_empty_string();
    const auto x = entry["discoveryScrollX"].number();
    const auto y = entry["discoveryScrollY"].number();
    if (path && x && y) frames.push_back({std::string(*path), {*x, *y}});
  }
  return frames;
}

// Keeps the entries that `keeps` holds to, when the target has what they are held against.
template <class Entries, class Keeps>
void narrow(Entries& entries, bool applies, Keeps keeps) {
  if (applies) std::erase_if(entries, [&](const auto* entry) { return !keeps(*entry); });
}

}  // namespace

PerceivedPlaces PerceivedPlaces::take_from(json::Array& elements) {
  std::map<std::pair<std::string, std::string>, int> alike;
  for (const json::Value& element : elements) {
    if (const auto likeness = likeness_of(element); !likeness.second.empty()) ++alike[likeness];
  }

  const std::vector<std::string> paths = sorted_paths(elements);
  PerceivedPlaces places;
  for (json::Value& element : elements) {
    json::Object* record = element.if_object();
    if (record == nullptr) continue;
    const json::Value row_text = json::take(*record, kRowTextKey);
    record->erase(kRowTextKey);
    const json::Value row_order = json::take(*record, kRowOrderKey);
    record->erase(kRowOrderKey);
    const json::Value holds_password = json::take(*record, kHoldsPasswordKey);
    record->erase(kHoldsPasswordKey);
    const json::View view(element);
    const auto selector = view["selector"].string();
    if (!selector || selector->empty()) continue;
    if (json::View(holds_password).is_true()) places.password_selectors_.emplace(*selector);
    auto likeness = likeness_of(view);
    const auto count = alike.find(likeness);
    places.by_selector_[std::string(*selector)].push_back(
        {.container = std::string(view["discoveryContainerSelector"].string_or("")),
         .container_top = view["discoveryContainerScrollTop"].number(),
         .container_left = view["discoveryContainerScrollLeft"].number(),
         .scroll_x = view["discoveryScrollX"].number(),
         .scroll_y = view["discoveryScrollY"].number(),
         .path = std::string(view["path"].string_or("")),
         .tag = std::move(likeness.first),
         .text = std::move(likeness.second),
         .frames = frame_scrolls_of(view),
         .place = {.row_text = row_text.is_string() ? std::string(row_text.get_string()) : "",
                   .is_alike = count != alike.end() && count->second > 1,
                   .row_order = row_order.is_int64() ? std::optional(row_order.get_int64()) : std::nullopt,
                   .holds_others = holds_a_record(paths, view["path"].string_or("")),
                   .names = names_of(view)}});
  }
  return places;
}

bool PerceivedPlaces::may_show_typing(const actions::ExecutionTarget& target) const {
  return by_selector_.contains(target.selector) && !password_selectors_.contains(target.selector);
}

std::optional<PerceivedPlace> PerceivedPlaces::common_place(const Entries& entries) {
  if (entries.empty()) return std::nullopt;
  PerceivedPlace place = entries.front()->place;
  for (const Entry* entry : entries) {
    if (entry->place.row_text != place.row_text || entry->place.row_order != place.row_order) return std::nullopt;
    place.is_alike |= entry->place.is_alike;
    place.holds_others |= entry->place.holds_others;
    // Records that named the element apart from each other tell nothing of which one the target is.
    if (entry->place.names != place.names) place.names.clear();
  }
  return place;
}

PerceivedPlaces::Entries PerceivedPlaces::found_there(const actions::ExecutionTarget& target) const {
  const auto named = by_selector_.find(target.selector);
  if (named == by_selector_.end()) return {};
  const auto& recipe = target.discovery_container_scroll;
  Entries there;
  for (const Entry& entry : named->second) {
    // A component used twice holds a container of the same offsets in each copy, named apart by their hosts.
    const bool is_there = recipe ? entry.container == recipe->selector && entry.container_top == recipe->top &&
                                       entry.container_left == recipe->left
                                 : !entry.container_top && !entry.container_left;
    if (is_there) there.push_back(&entry);
  }
  return there;
}

// The records that the target was made from: those of its tag and of its label, where the label is a record's text (it
// may be another of the element's names), found where the window stood when the service found the target, and those
// of its path.
PerceivedPlaces::Entries PerceivedPlaces::made_from(const actions::ExecutionTarget& target, const Entries& there) {
  Entries made_from = there;
  narrow(made_from, !target.tag.empty(), [&](const Entry& entry) { return entry.tag == target.tag; });
  const bool is_named_by_text =
      std::ranges::any_of(made_from, [&](const Entry* entry) { return entry->text == target.label; });
  narrow(made_from, is_named_by_text, [&](const Entry& entry) { return entry.text == target.label; });
  const auto& scroll = target.discovery_scroll;
  narrow(made_from, scroll.has_value(),
         [&](const Entry& entry) { return entry.scroll_x == scroll->x && entry.scroll_y == scroll->y; });
  const auto& path = target.fallback_dom_path;
  narrow(made_from, path.has_value(), [&](const Entry& entry) { return entry.path == *path; });
  return made_from;
}

Result<std::optional<PerceivedPlace>, UnclearPlace> PerceivedPlaces::of(const actions::ExecutionTarget& target) const {
  const Entries there = found_there(target);
  if (there.empty()) return std::nullopt;
  if (auto place = common_place(there)) return place;

  const Entries made = made_from(target, there);
  if (auto place = common_place(made)) return place;

  const Entries& left = made.empty() ? there : made;
  // They disagree on the row, or on the order among rows that read the same.
  const auto other = std::ranges::find_if(left, [&](const Entry* entry) {
    return entry->place.row_text != left.front()->place.row_text ||
           entry->place.row_order != left.front()->place.row_order;
  });
  return fail(UnclearPlace{.first_row = left.front()->place.row_text,
                           .second_row = (*other)->place.row_text,
                           .first_order = left.front()->place.row_order,
                           .second_order = (*other)->place.row_order});
}

std::vector<FrameScroll> PerceivedPlaces::frame_scrolls(const actions::ExecutionTarget& target) const {
  // Records of one selector and path made at different scrolls of a frame, as in a list that the frame's own window
  // virtualises, may be different rows: which of them was perceived is not known, and no frame is put back.
  const Entries made = made_from(target, found_there(target));
  const bool agree = !made.empty() && std::ranges::all_of(made, [&](const Entry* entry) {
    return entry->frames == made.front()->frames;
  });
  return agree ? made.front()->frames : std::vector<FrameScroll>();
}

}  // namespace galvertine::executor
