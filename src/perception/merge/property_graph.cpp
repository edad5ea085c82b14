#include "perception/merge/property_graph.h"

#include <algorithm>
#include <span>
#include <utility>

#include "base/numbers.h"
#include "json/raw.h"

namespace galvertine::perception {
namespace {

using page_scan::GraphStats;
using Elements = std::vector<std::string_view>;

constexpr std::size_t kEntriesSlot = 1;  // of an object
constexpr std::size_t kKeySlot = 0;      // of an entry, as are the next two
constexpr std::size_t kTypeSlot = 1;
constexpr std::size_t kTargetSlot = 3;

bool refers_to_object(const Elements& entry) {
  return entry.size() > kTypeSlot && (entry[kTypeSlot] == "8" || entry[kTypeSlot] == "9");
}

std::optional<std::uint64_t> position_in(const Elements& entry, std::size_t slot) {
  return slot < entry.size() ? json::raw_uint64(entry[slot]) : std::nullopt;
}

struct GraphLists {
  std::optional<Elements> keys;
  std::optional<Elements> objects;
};

GraphLists read_lists(const page_scan::Snapshot& snapshot) {
  const TextObject graph = TextObject::of(snapshot.member("propertyGraph"));
  return {json::raw_elements(graph.find("keys")), json::raw_elements(graph.find("objects"))};
}

// Writes a frame's objects with the positions that they have in the merged graph.
class Renumbering {
 public:
  Renumbering(std::span<const std::uint64_t> key_positions, std::uint64_t object_offset)
      : key_positions_(key_positions), object_offset_(object_offset) {}

  MergeResult<std::string> write(const Elements& objects) && {
    object_count_ = objects.size();
    for (const std::string_view object : objects) TRY(write_object(object));
    return std::move(text_);
  }

 private:
  MergeResult<void> write_object(std::string_view object) {
    const auto slots = json::raw_elements(object);
    if (!slots) return fail("child graph object is invalid");
    const auto entries = json::raw_elements(slots->size() > kEntriesSlot ? (*slots)[kEntriesSlot] : "");
    if (!entries) return fail("child graph entries are invalid");

    if (!text_.empty()) text_ += ',';
    const std::string_view list = (*slots)[kEntriesSlot];
    text_.append(object.begin(), list.begin()).push_back('[');
    for (const std::string_view entry : *entries) TRY(write_entry(entry));
    text_.append("]").append(list.end(), object.end());
    return {};
  }

  MergeResult<void> write_entry(std::string_view entry) {
    const auto slots = json::raw_elements(entry);
    if (!slots) return fail("child graph entry is invalid");
    const auto key = position_in(*slots, kKeySlot);
    if (!key) return fail("child graph key reference is invalid");
    if (*key >= key_positions_.size()) return fail("child graph key reference is unresolved");

    json::begin_raw_element(text_);
    write_up_to(entry, (*slots)[kKeySlot], key_positions_[*key]);
    if (refers_to_object(*slots)) {
      const auto target = position_in(*slots, kTargetSlot);
      if (!target) return fail("child graph object reference is invalid");
      if (*target >= object_count_) return fail("child graph object reference is unresolved");
      write_up_to(entry, (*slots)[kTargetSlot], *target + object_offset_);
    }
    text_ += entry;
    return {};
  }

  // Consumes `rest` to the end of `slot`, which lies in it and is replaced by `position`.
  void write_up_to(std::string_view& rest, std::string_view slot, std::uint64_t position) {
    text_.append(rest.begin(), slot.begin()).append(std::to_string(position));
    rest = {slot.end(), rest.end()};
  }

  std::span<const std::uint64_t> key_positions_;
  std::uint64_t object_offset_;
  std::uint64_t object_count_ = 0;
  std::string text_;
};

GraphStats sum_walks(GraphStats total, const GraphStats& child) {
  total.edges = base::saturating_add(total.edges, child.edges);
  total.roots = base::saturating_add(total.roots, child.roots);
  total.root_budget_stops = base::saturating_add(total.root_budget_stops, child.root_budget_stops);
  total.max_objects_visited_in_root = std::max(total.max_objects_visited_in_root, child.max_objects_visited_in_root);
  return total;
}

void write_joined(json::Sink& sink, const Elements& elements) {
  std::string_view separator;
  for (const std::string_view element : elements) {
    sink.append(std::exchange(separator, ","));
    sink.append(element);
  }
}

}  // namespace

PropertyGraph::PropertyGraph(const page_scan::Snapshot& page) : stats_(page.graph_stats) {
  const auto [keys, objects] = read_lists(page);
  if (!keys || !objects) {
    refusal_ = keys ? "main graph objects are invalid" : "main graph keys are invalid";
    return;
  }
  for (const std::string_view key : *keys) add_key(key);
  object_count_ = objects->size();
  if (!objects->empty()) object_runs_.emplace_back(objects->front().begin(), objects->back().end());
}

void PropertyGraph::add_key(std::string_view key) {
  key_positions_[key] = keys_.size();
  keys_.push_back(key);
}

MergeResult<std::optional<GraphAddition>> PropertyGraph::prepare(const page_scan::Snapshot& child) const {
  if (stats_.truncated || child.graph_stats.truncated) return std::nullopt;
  const auto [keys, objects] = read_lists(child);
  if (!keys) return fail("child graph keys are invalid");
  if (!objects) return fail("child graph objects are invalid");
  if (refusal_) return fail(*refusal_);

  GraphAddition addition{.object_offset = object_count_, .stats = sum_walks(stats_, child.graph_stats)};
  std::unordered_map<std::string_view, std::uint64_t> added_positions;
  std::vector<std::uint64_t> positions;
  for (const std::string_view key : *keys) {
    if (!json::raw_string(key)) return fail("child graph key is invalid");
    if (const auto known = key_positions_.find(key); known != key_positions_.end()) {
      positions.push_back(known->second);
      continue;
    }
    const auto [added, is_new] = added_positions.try_emplace(key, keys_.size() + addition.keys.size());
    if (is_new) addition.keys.push_back(key);
    positions.push_back(added->second);
  }
  addition.stats.objects = object_count_ + objects->size();
  addition.stats.keys = keys_.size() + addition.keys.size();
  if (!page_scan::check_graph_stats(addition.stats)) return std::nullopt;

  addition.objects = TRY(Renumbering(positions, object_count_).write(*objects));
  return addition;
}

void PropertyGraph::append(GraphAddition addition) {
  for (const std::string_view key : addition.keys) add_key(key);
  if (!addition.objects.empty()) object_runs_.push_back(store_.keep(std::move(addition.objects)));
  object_count_ = addition.stats.objects;
  stats_ = std::move(addition.stats);
}

void PropertyGraph::reset() {
  keys_.clear();
  object_runs_.clear();
  stats_ = {.truncated = true, .reason = std::string(page_scan::kSerializedByteBudget)};
}

void PropertyGraph::write(json::Sink& sink) const {
  sink.append(R"({"keys":[)");
  write_joined(sink, keys_);
  sink.append(R"(],"objects":[)");
  write_joined(sink, object_runs_);
  sink.append("]}");
}

}  // namespace galvertine::perception
