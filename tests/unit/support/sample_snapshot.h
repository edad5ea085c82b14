// Small keyed snapshots, and the codec's answer that carries one.
#pragma once

#include <string>
#include <vector>

#include "json/parse.h"
#include "json/writer.h"
#include "page_scan/frames/frame_paths.h"
#include "page_scan/snapshot/graph_stats.h"

namespace galvertine::testing {

inline json::Value graph_stats_json(const page_scan::GraphStats& stats = {}) {
  return json::parse(json::to_string(stats)).value();
}

// Has the document element and a node for each path. The members of `overrides` take the place of its own.
inline json::Object sample_snapshot(const std::vector<std::string>& paths = {}, std::string_view overrides = "{}") {
  json::Object snapshot = json::parse(R"({"snapshotVersion":3,"nodes":{"__root__":{}},"selToKey":{},"pathToKey":{},
      "viewport":{},"propertyGraph":{"keys":[],"objects":[]}})")
                              .value()
                              .as_object();
  snapshot["graphStats"] = graph_stats_json();
  for (const std::string& path : paths) {
    const std::string key = page_scan::derive_frame_host_key(path).value();
    snapshot["nodes"].as_object()[key] = json::Object();
    snapshot["pathToKey"].as_object()[path] = key;
  }
  const json::Value replaced = json::parse(overrides).value();
  for (const json::Member& member : replaced.as_object()) snapshot[member.key()] = member.value();
  return snapshot;
}

inline json::Object finalize_answer(const json::Object& snapshot) {
  return {{"json", json::to_string(snapshot)}, {"graphStats", snapshot.at("graphStats")}};
}

}  // namespace galvertine::testing
