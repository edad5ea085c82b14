// How many parsed trace events a second the intake reads, beside a mere copy of the same JSON.

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "json/parse.h"
#include "json/view.h"
#include "support/files.h"
#include "trace_broker/ledger/event_intake.h"

namespace galvertine::trace_broker {
namespace {

// What Chromium sends for opening one page.
constexpr std::size_t kEventsPerChunk = 400;
constexpr std::size_t kChunksPerTrace = 35;

// Event arguments filled by repeating a recorded trace, in which far more events are worth keeping than is usual.
std::vector<json::Value> make_trace() {
  const json::Value recording = json::parse(testing::read_fixture("trace_broker/fixtures/two_contexts.json")).value();
  json::Array recorded;
  for (const json::View message : json::View(recording)["events"].elements()) {
    for (const json::Value& event : message["params"]["value"].elements()) recorded.push_back(event);
  }
  json::Array events;
  for (std::size_t i = 0; i < kEventsPerChunk; ++i) events.push_back(recorded[i % recorded.size()]);
  return std::vector<json::Value>(kChunksPerTrace, json::Array{json::Object{{"value", events}}});
}

void count_events(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kEventsPerChunk * kChunksPerTrace));
}

void trace_intake(benchmark::State& state) {
  const auto trace = make_trace();
  for (auto _ : state) {
    TraceCapture capture;
    for (const json::Value& args : trace) read_tracing_event(capture, "Tracing.dataCollected", args);
    if (!capture.failures.empty()) state.SkipWithError("the intake refused the trace");
  }
  count_events(state);
}
BENCHMARK(trace_intake);

void copy_of_the_json(benchmark::State& state) {
  const auto trace = make_trace();
  for (auto _ : state) {
    for (json::Value args : trace) benchmark::DoNotOptimize(args);
  }
  count_events(state);
}
BENCHMARK(copy_of_the_json);

}  // namespace
}  // namespace galvertine::trace_broker
