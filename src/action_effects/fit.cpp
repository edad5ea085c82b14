#include "action_effects/fit.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "base/numbers.h"

namespace galvertine::action_effects {
namespace {

constexpr std::string_view kOverflowReason = "wire_limit";

template <class Record>
std::uint64_t bytes_over(std::uint64_t limit, const Record& record) {
  return base::saturating_sub(json::serialized_size(record), limit);
}

// Calls `reduce(index)`, which returns the bytes it saved, for indexes from `count - 1` down until the observation
// fits. The whole is measured again only when the savings should suffice: the counts of what was dropped grow
// meanwhile.
template <class Reduce>
void reduce_latest_first(const ActionObservation& observation, std::size_t count, Reduce reduce) {
  while (count > 0) {
    std::uint64_t excess = bytes_over(kMaxObservationBytes, observation);
    if (excess == 0) return;
    while (count > 0 && excess > 0) excess = base::saturating_sub(excess, reduce(--count));
  }
}

std::uint64_t descendant_count(const ObservedNode& node) {
  if (!node.children) return 0;
  std::uint64_t count = 0;
  for (const ObservedNode& child : *node.children) count += 1 + descendant_count(child);
  return count;
}

void drop_node_children(ActionObservation& observation) {
  std::vector<ObservedNode*> nodes;
  for (ObservationRecord& record : observation.records) {
    if (auto* added = std::get_if<NodeAdded>(&record.change)) nodes.push_back(&added->node);
    if (auto* removed = std::get_if<NodeRemoved>(&record.change)) nodes.push_back(&removed->node);
  }
  for (ObservedNode& node : observation.final_nodes) nodes.push_back(&node);

  reduce_latest_first(observation, nodes.size(), [&](std::size_t index) {
    ObservedNode& node = *nodes[index];
    const std::uint64_t before = json::serialized_size(node);
    observation.completeness.dropped_nodes += descendant_count(node);
    node.children.reset();
    return before - json::serialized_size(node);
  });
}

template <class Entry>
void drop_entries(const ActionObservation& observation, std::vector<Entry>& entries, std::uint64_t& dropped) {
  reduce_latest_first(observation, entries.size(), [&](std::size_t) {
    const std::uint64_t bytes_with_comma = json::serialized_size(entries.back()) + 1;
    entries.pop_back();
    ++dropped;
    return bytes_with_comma;
  });
}

// Returns how many actions lost something.
std::uint64_t drop_action_details(ActionObservation& observation) {
  std::uint64_t compacted = 0;
  reduce_latest_first(observation, observation.actions.size(), [&](std::size_t index) {
    ObservedAction& action = observation.actions[index];
    const std::uint64_t before = json::serialized_size(action);
    action.target_before.reset();
    action.target_after.reset();
    action.execution.safe_error.reset();
    const std::uint64_t saved = before - json::serialized_size(action);
    if (saved > 0) ++compacted;
    return saved;
  });
  return compacted;
}

// Removes the largest entries, and among equals the later ones, until their sizes add up to `bytes`.
template <class Entry>
void drop_largest(std::vector<Entry>& entries, std::uint64_t bytes) {
  std::vector<std::pair<std::uint64_t, std::size_t>> by_size;
  for (const Entry& entry : entries) by_size.emplace_back(json::serialized_size(entry), by_size.size());
  std::ranges::sort(by_size, std::greater());

  std::vector<bool> dropped(entries.size());
  for (const auto& [size, index] : by_size) {
    if (bytes == 0) break;
    dropped[index] = true;
    bytes = base::saturating_sub(bytes, size);
  }
  std::vector<Entry> kept;
  for (std::size_t index = 0; index < entries.size(); ++index) {
    if (!dropped[index]) kept.push_back(std::move(entries[index]));
  }
  entries = std::move(kept);
}

void shrink(ComparisonBaselineV1& baseline) {
  baseline.complete = false;
  while (const std::uint64_t excess = bytes_over(kMaxBaselineBytes, baseline)) {
    if (!baseline.nodes.empty()) {
      drop_largest(baseline.nodes, excess);
      baseline.coverage = baseline.node_count == 0
                              ? 0
                              : static_cast<double>(baseline.nodes.size()) / static_cast<double>(baseline.node_count);
    } else if (!baseline.ambient_signatures.empty()) {
      drop_largest(baseline.ambient_signatures, 1);
    } else {
      return;
    }
  }
}

}  // namespace

Result<std::optional<ObservationFitReport>, std::string> fit_action_observation(ActionObservation& observation) {
  const std::uint64_t original_bytes = json::serialized_size(observation);
  if (original_bytes <= kMaxObservationBytes) return std::nullopt;

  Completeness& completeness = observation.completeness;
  const Completeness before = completeness;
  completeness.complete = false;
  if (!completeness.overflow_reason) completeness.overflow_reason = kOverflowReason;

  drop_node_children(observation);
  drop_entries(observation, observation.final_nodes, completeness.dropped_nodes);
  drop_entries(observation, observation.records, completeness.dropped_records);
  const std::uint64_t compacted = drop_action_details(observation);

  const std::uint64_t wire_bytes = json::serialized_size(observation);
  if (wire_bytes > kMaxObservationBytes) return fail("action observation exceeds 128 KiB after truncation");
  return ObservationFitReport{
      .original_bytes = original_bytes,
      .wire_bytes = wire_bytes,
      .dropped_records = completeness.dropped_records - before.dropped_records,
      .dropped_nodes = completeness.dropped_nodes - before.dropped_nodes,
      .compacted_action_details = compacted,
  };
}

Result<std::optional<BaselineFitReport>, std::string> fit_comparison_baseline(ComparisonBaselineV1& baseline) {
  TRY(validate_baseline_content(baseline));
  const std::uint64_t original_bytes = json::serialized_size(baseline);
  if (original_bytes <= kMaxBaselineBytes) return std::nullopt;

  const std::size_t nodes = baseline.nodes.size();
  const std::size_t signatures = baseline.ambient_signatures.size();
  shrink(baseline);
  TRY(validate_comparison_baseline(baseline));
  return BaselineFitReport{
      .original_bytes = original_bytes,
      .wire_bytes = json::serialized_size(baseline),
      .dropped_nodes = nodes - baseline.nodes.size(),
      .dropped_ambient_signatures = signatures - baseline.ambient_signatures.size(),
  };
}

}  // namespace galvertine::action_effects
