// The statistics of a snapshot's property graph, and the budgets within which the host accepts one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/read.h"
#include "json/writer.h"

namespace galvertine::page_scan {

inline constexpr std::string_view kSerializedByteBudget = "serialized-byte-budget";

// The initial values are the only ones accepted; the page script walks under the same.
struct GraphLimits {
  std::uint64_t max_depth = 12;
  std::uint64_t max_keys_per_object = 256;
  std::uint64_t max_objects_per_root = 128;
  std::uint64_t max_window_depth = 2;
  std::uint64_t max_window_objects = 2048;
  std::uint64_t max_window_own_keys = 2048;
  std::uint64_t max_objects = 131'072;
  std::uint64_t max_edges = 1'000'000;
  std::uint64_t max_interned_keys = 65'536;
  std::uint64_t max_key_length = 4096;
  std::uint64_t max_array_index = 1'000'000;
  std::uint64_t max_element_id_length = 16'384;

  bool operator==(const GraphLimits&) const = default;
};

struct GraphStats {
  std::uint64_t objects = 0;
  std::uint64_t edges = 0;
  std::uint64_t keys = 0;
  std::uint64_t roots = 0;
  std::uint64_t root_budget_stops = 0;
  std::uint64_t max_objects_visited_in_root = 0;
  // The graph was dropped, for `reason`. There is no such thing as a partial graph.
  bool truncated = false;
  std::optional<std::string> reason;
  GraphLimits limits;

  bool operator==(const GraphStats&) const = default;
};

json::ReadResult<GraphStats> read_graph_stats(const json::Value& value);
void write_json(json::Writer& writer, const GraphStats& stats);

// Whether the statistics describe a whole graph within the limits, or one dropped for a known reason.
bool check_graph_stats(const GraphStats& stats);

}  // namespace galvertine::page_scan
