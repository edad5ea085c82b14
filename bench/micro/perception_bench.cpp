// How fast the host turns the scans of a page into its capture, by the size of their snapshots: for a page alone, sent
// plain or in the compact transport, and with half of its elements in a cross-origin frame. The reference parses the
// same snapshot and writes it out again.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "page_scan/snapshot/snapshot.h"
#include "perception/assembly.h"
#include "support/sample_snapshot.h"

namespace galvertine::perception {
namespace {

using page_scan::TargetScanResult;

constexpr std::int64_t kRowsPerSection = 50;

// As the snapshot codec writes it for a button in Chromium.
constexpr std::string_view kNodeRecord = R"({"tagName":"BUTTON","ns":"","attrs":{"class":"row-action primary"},
    "style":{"cursor":"default","display":"inline-block","opacity":"1","visibility":"visible","pointerEvents":"auto",
             "touchAction":"auto","filter":"none","contentVisibility":"visible","width":"47.2031px","height":"21px",
             "userSelect":"auto","position":"static"},
    "rect":{"left":8,"top":8,"right":55.203125,"bottom":29,"width":47.203125,"height":21,"x":8,"y":8},
    "listeners":{"click":1},"textContent":"Add to basket","propertyRoot":0,"childKeys":[],"parentKey":"__root__",
    "qsControl":null})";

std::string path_of(std::int64_t index) {
  return fmt::format("html[1]>html[1]>body[1]>main[1]>section[{}]>div[{}]>button[1]", index / kRowsPerSection + 1,
                     index % kRowsPerSection + 1);
}

TargetScanResult scan_of(std::int64_t element_count) {
  std::vector<std::string> paths;
  for (std::int64_t index = 0; index < element_count; ++index) paths.push_back(path_of(index));
  json::Object snapshot = testing::sample_snapshot(paths);
  const json::Value record = json::parse(kNodeRecord).value();
  const json::Value graph_object = json::parse("[0,[[0,4,0],[1,8,1,0]]]").value();

  TargetScanResult scan;
  json::Array objects;
  for (const json::Member& path : snapshot.at("pathToKey").as_object()) {
    const std::string selector = fmt::format(R"(button[data-testid="add-{}"])", objects.size());
    json::Value& node = snapshot.at("nodes").at(path.value().as_string());
    node = record;
    node.as_object()["selector"] = selector;
    snapshot.at("selToKey").as_object()[selector] = path.value();
    objects.push_back(graph_object);
    scan.elements.push_back(json::Object{{"path", path.key()}, {"selector", selector}, {"x", 8}, {"y", 8}});
  }
  snapshot["propertyGraph"] = json::Object{{"keys", json::Array{"value", "owner"}}, {"objects", std::move(objects)}};
  scan.finalize_answer = testing::finalize_answer(snapshot);
  return scan;
}

std::string_view snapshot_text(const TargetScanResult& scan) {
  return scan.finalize_answer.at("json").as_string();
}

// A snapshot's members after "snapshotVersion", in the order in which the codec writes them. Inside them the writer
// puts the members of every object in byte order, and the two forms below share that order.
constexpr std::string_view kSnapshotMembers[] = {
    "nodes",        "selToKey",     "pathToKey",   "collidingSelectors", "viewport",   "docListeners",
    "docOnclickFn", "winListeners", "winPwMarker", "propertyGraph",      "graphStats",
};
constexpr std::string_view kNodeReferences[] = {"key",          "parentKey", "shadowHostKey", "rootShadowHostKey",
                                                "frameHostKey", "qsControl"};

std::string snapshot_text_of(const json::Object& snapshot, std::string_view leading_members) {
  std::string text = fmt::format(R"({{"snapshotVersion":3{})", leading_members);
  for (const std::string_view name : kSnapshotMembers) {
    text += fmt::format(R"(,"{}":{})", name, json::to_string(snapshot.at(name)));
  }
  return text + "}";
}

// Every reference to a node as an index into the list of node keys, as the page sends a snapshot that is too large.
std::string compact_text_of(json::Object snapshot) {
  std::vector<std::string> keys;
  for (const json::Member& node : snapshot.at("nodes").as_object()) keys.emplace_back(node.key());
  std::ranges::sort(keys);
  std::map<std::string, std::int64_t, std::less<>> index;
  for (const std::string& key : keys) index.emplace(key, std::ssize(index));
  const auto indexed = [&](json::Value& reference) {
    if (reference.is_string()) reference = index.find(std::string_view(reference.as_string()))->second;
  };

  json::Array nodes;
  for (const std::string& key : keys) {
    json::Object record = snapshot.at("nodes").as_object().at(key).as_object();
    for (const std::string_view name : kNodeReferences) {
      if (record.contains(name)) indexed(record[name]);
    }
    for (const std::string_view name : {"childKeys", "shadowChildKeys"}) {
      if (record.contains(name)) std::ranges::for_each(record[name].as_array(), indexed);
    }
    nodes.push_back(std::move(record));
  }
  for (const std::string_view name : {"selToKey", "pathToKey"}) {
    for (json::Member& entry : snapshot.at(name).as_object()) indexed(entry.value());
  }
  const json::Array listed_keys(keys.begin(), keys.end());
  snapshot["nodes"] = std::move(nodes);
  return snapshot_text_of(
      snapshot, fmt::format(R"(,"nodeIdentityEncodingVersion":1,"nodeKeys":{})", json::to_string(listed_keys)));
}

// The same page as the codec sends it when its plain snapshot is too large, and that plain snapshot.
struct CompactScan {
  TargetScanResult scan;
  std::string plain;
};

CompactScan compact_scan_of(std::int64_t element_count) {
  TargetScanResult scan = scan_of(element_count);
  json::Object snapshot = json::parse(snapshot_text(scan)).value().as_object();
  snapshot["collidingSelectors"] = json::Object();
  snapshot["docListeners"] = json::Object{{"click", 0}};
  snapshot["docOnclickFn"] = false;
  snapshot["winListeners"] = json::Object();
  snapshot["winPwMarker"] = false;

  std::string plain = snapshot_text_of(snapshot, "");
  scan.finalize_answer = json::Object{
      {"json", compact_text_of(snapshot)}, {"graphStats", snapshot.at("graphStats")}, {"legacyBytes", plain.size()}};
  return {std::move(scan), std::move(plain)};
}

void assemble(benchmark::State& state, const TargetScanResult& page, const page_scan::FrameScanReport& frames) {
  for (auto _ : state) {
    state.PauseTiming();
    auto input = std::pair(page, frames);
    state.ResumeTiming();
    const auto capture = assemble_capture(std::move(input.first), std::move(input.second));
    if (!capture || std::ssize(capture->elements) != state.range()) state.SkipWithError("elements were lost");
  }
  std::size_t bytes = snapshot_text(page).size();
  for (const page_scan::FrameCapture& frame : frames.frames) bytes += snapshot_text(frame.scan).size();
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

void page_alone(benchmark::State& state) {
  assemble(state, scan_of(state.range()), {});
}

// Decoding restores the plain snapshot first, and the bytes counted are those of the plain one.
void compact_page_alone(benchmark::State& state) {
  const auto [compact, plain] = compact_scan_of(state.range());
  const auto restored = page_scan::decode_scan_payload(compact.finalize_answer);
  if (!restored || *restored->snapshot.text != plain) {
    state.SkipWithError("the compact snapshot does not restore the plain one");
    return;
  }
  assemble(state, compact, {});
  state.SetBytesProcessed(state.iterations() * std::ssize(plain));
}

void page_with_frame(benchmark::State& state) {
  const TargetScanResult half = scan_of(state.range() / 2);
  assemble(state, half,
           {.frames = {{.frame_path = path_of(0), .scan = half, .offset = {10.5, 300}, .content_map = {}}}});
}

void parse_and_write(benchmark::State& state) {
  const TargetScanResult scan = scan_of(state.range());
  for (auto _ : state) benchmark::DoNotOptimize(json::to_string(json::parse(snapshot_text(scan)).value()));
  state.SetBytesProcessed(state.iterations() * std::ssize(snapshot_text(scan)));
}

BENCHMARK(page_alone)->Arg(5000)->Arg(20'000)->Unit(benchmark::kMillisecond);
BENCHMARK(compact_page_alone)->Arg(5000)->Arg(20'000)->Unit(benchmark::kMillisecond);
BENCHMARK(page_with_frame)->Arg(5000)->Arg(20'000)->Unit(benchmark::kMillisecond);
BENCHMARK(parse_and_write)->Arg(5000)->Arg(20'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace galvertine::perception
