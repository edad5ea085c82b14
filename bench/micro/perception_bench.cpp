// How fast the host turns the scans of a page into its capture, by the size of their snapshots: for a page alone, and
// with half of its elements in a cross-origin frame. The reference parses the same snapshot and writes it out again.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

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

void page_with_frame(benchmark::State& state) {
  const TargetScanResult half = scan_of(state.range() / 2);
  assemble(state, half, {.frames = {{path_of(0), half, {10.5, 300}}}});
}

void parse_and_write(benchmark::State& state) {
  const TargetScanResult scan = scan_of(state.range());
  for (auto _ : state) benchmark::DoNotOptimize(json::to_string(json::parse(snapshot_text(scan)).value()));
  state.SetBytesProcessed(state.iterations() * std::ssize(snapshot_text(scan)));
}

BENCHMARK(page_alone)->Arg(5000)->Arg(20'000)->Unit(benchmark::kMillisecond);
BENCHMARK(page_with_frame)->Arg(5000)->Arg(20'000)->Unit(benchmark::kMillisecond);
BENCHMARK(parse_and_write)->Arg(5000)->Arg(20'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace galvertine::perception
