/*
 * Reads graph statistics from JSON, writes them back and decides whether they are acceptable. The
 * field tables tie JSON names to struct members. kLimitFields serves reading and writing alike,
 * whereas the outer fields are listed in kGraphStats and again in write_json, so a new one has to
 * go into both. Reading does not hold the counts to the limits; check_graph_stats does that as a
 * separate step.
 */
#include "page_scan/snapshot/graph_stats.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "json/record.h"

namespace galvertine::page_scan {
namespace {

using json::field;

constexpr std::tuple kLimitFields{
    field("maxDepth", &GraphLimits::max_depth),
    field("maxKeysPerObject", &GraphLimits::max_keys_per_object),
    field("maxObjectsPerRoot", &GraphLimits::max_objects_per_root),
    field("maxWindowDepth", &GraphLimits::max_window_depth),
    field("maxWindowObjects", &GraphLimits::max_window_objects),
    field("maxWindowOwnKeys", &GraphLimits::max_window_own_keys),
    field("maxObjects", &GraphLimits::max_objects),
    field("maxEdges", &GraphLimits::max_edges),
    field("maxInternedKeys", &GraphLimits::max_interned_keys),
    field("maxKeyLength", &GraphLimits::max_key_length),
    field("maxArrayIndex", &GraphLimits::max_array_index),
    field("maxElementIdLength", &GraphLimits::max_element_id_length),
};

constexpr auto kGraphLimits =
    std::apply([](auto... fields) { return json::strict_record<GraphLimits>("GraphLimits", fields...); }, kLimitFields);

// clang-format off
constexpr auto kGraphStats = json::strict_record<GraphStats>("GraphStats",
    field("objects",                 &GraphStats::objects),
    field("edges",                   &GraphStats::edges),
    field("keys",                    &GraphStats::keys),
    field("roots",                   &GraphStats::roots),
    field("rootBudgetStops",         &GraphStats::root_budget_stops),
    field("maxObjectsVisitedInRoot", &GraphStats::max_objects_visited_in_root),
    field("truncated",               &GraphStats::truncated),
    field("reason",                  &GraphStats::reason),
    field("limits",                  &GraphStats::limits, kGraphLimits));
// clang-format on

constexpr std::array<std::string_view, 8> kTruncationReasons{
    "object-count-budget",      "edge-count-budget",       "key-count-budget",   "array-index-budget",
    "element-id-length-budget", "object-reference-budget", "root-object-budget", kSerializedByteBudget,
};

}  // namespace

json::ReadResult<GraphStats> read_graph_stats(const json::Value& value) {
  return kGraphStats(value);
}

void write_json(json::Writer& writer, const GraphStats& stats) {
  writer.begin_object()
      .member("objects", stats.objects)
      .member("edges", stats.edges)
      .member("keys", stats.keys)
      .member("roots", stats.roots)
      .member("rootBudgetStops", stats.root_budget_stops)
      .member("maxObjectsVisitedInRoot", stats.max_objects_visited_in_root)
      .member("truncated", stats.truncated)
      .member("reason", stats.reason)
      .key("limits")
      .begin_object();
  // Writes the limits in the order of kLimitFields, so reordering that table reorders the output.
  std::apply([&](const auto&... limit) { (writer.member(limit.key, stats.limits.*limit.member), ...); }, kLimitFields);
  writer.end_object().end_object();
}

bool check_graph_stats(const GraphStats& stats) {
  if (stats.truncated) {
    // A missing reason matches no entry in the list. The comparison then demands zero counts and
    // the default limits, so a dropped graph that still reports one edge is refused.
    return std::ranges::count(kTruncationReasons, stats.reason.value_or("")) > 0 &&
           stats == GraphStats{.truncated = true, .reason = stats.reason};
  }
  constexpr GraphLimits kLimits;
  // The bounds are inclusive: 1,000,000 edges pass and 1,000,001 do not. `roots` has no upper
  // bound here and serves only to limit `root_budget_stops`. The objects visited in one root are
  // held to the 2048 of max_window_objects, not to the 128 of max_objects_per_root.
  return !stats.reason && stats.limits == kLimits && stats.objects <= kLimits.max_objects &&
         stats.edges <= kLimits.max_edges && stats.keys <= kLimits.max_interned_keys &&
         stats.root_budget_stops <= stats.roots && stats.max_objects_visited_in_root <= kLimits.max_window_objects;
}

}  // namespace galvertine::page_scan
