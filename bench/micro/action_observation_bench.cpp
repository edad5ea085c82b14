// How the report on a batch grows with the page: four times the nodes should cost at most five times as much. The page
// is one long list, which is the worst case for node keys, and the batch touches a fifth of its rows.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "action_observation/dom/document_reading.h"
#include "action_observation/report/seal.h"
#include "action_observation/test_page.h"
#include "json/events.h"
#include "json/parse.h"
#include "json/writer.h"

namespace galvertine::action_observation {
namespace {

constexpr BackendNodeId kFirstRow = 10;

TestNode row(BackendNodeId index, const char* classes) {
  const BackendNodeId id = kFirstRow + 2 * index;
  return element(id, "LI", {"class", classes}, {text(id + 1, "Row " + std::to_string(index))});
}

// Every tenth row changes its class, and a tenth more rows are appended.
BatchEvidence make_batch(BackendNodeId count) {
  std::vector<TestNode> before;
  std::vector<TestNode> after;
  std::vector<ChangeLogEvent> events;
  for (BackendNodeId index = 0; index < count + count / 10; ++index) {
    const bool is_picked = index < count && index % 10 == 0;
    after.push_back(row(index, is_picked ? "picked" : "plain"));
    if (index < count) before.push_back(row(index, "plain"));
    if (is_picked) events.push_back(attribute_set(after.back().id, "class", "picked"));
    if (index >= count) events.push_back(inserted(kBody, after.back().id - 2, after.back()));
  }
  return batch_between(page(std::move(before)), page(std::move(after)), std::move(events));
}

// A row is inserted after every tenth row, and every tenth row changes its class.
BatchEvidence make_interleaved_batch(BackendNodeId count) {
  std::vector<TestNode> before;
  std::vector<TestNode> after;
  std::vector<ChangeLogEvent> events;
  for (BackendNodeId index = 0; index < count; ++index) {
    before.push_back(row(index, "plain"));
    const bool is_picked = index % 10 == 0;
    after.push_back(row(index, is_picked ? "picked" : "plain"));
    if (!is_picked) continue;
    events.push_back(attribute_set(after.back().id, "class", "picked"));
    after.push_back(row(count + index, "plain"));
    events.push_back(inserted(kBody, row(index, "").id, after.back()));
  }
  return batch_between(page(std::move(before)), page(std::move(after)), std::move(events));
}

// The observer hands its evidence over, so each turn's copy of it is left out of the time.
void report(benchmark::State& state, const BatchEvidence& batch) {
  const SealIdentities identities = fresh_identities("run");
  for (auto _ : state) {
    state.PauseTiming();
    BatchEvidence taken = batch;
    state.ResumeTiming();
    benchmark::DoNotOptimize(seal_batch(conclude_batch(std::move(taken)), identities));
  }
  state.SetComplexityN(state.range(0));
}

void report_on_interleaved_batch(benchmark::State& state) {
  report(state, make_interleaved_batch(state.range(0)));
}

void report_on_batch(benchmark::State& state) {
  report(state, make_batch(state.range(0)));
}

void read_snapshot(benchmark::State& state) {
  std::vector<TestNode> rows;
  for (BackendNodeId index = 0; index < state.range(0); ++index) rows.push_back(row(index, "plain"));
  const json::Value answer = cdp_snapshot(page(std::move(rows)));
  for (auto _ : state) benchmark::DoNotOptimize(PageSnapshot(answer).nodes().size());
  state.SetComplexityN(state.range(0));
}

// The seed of the mirror from the text of the answer: parsed whole and then built, or read as it arrives.
std::string document_text(BackendNodeId count) {
  std::vector<TestNode> rows;
  for (BackendNodeId index = 0; index < count; ++index) rows.push_back(row(index, "plain"));
  return json::to_string(json::Object{{"root", cdp_node(page(std::move(rows)))}});
}

void seed_from_whole_tree(benchmark::State& state) {
  const std::string text = document_text(state.range(0));
  for (auto _ : state) {
    const json::Value tree = json::parse(text).value();
    benchmark::DoNotOptimize(DomMirror(json::View(tree)["root"]).document());
  }
  state.SetComplexityN(state.range(0));
}

void seed_as_read(benchmark::State& state) {
  const std::string text = document_text(state.range(0));
  for (auto _ : state) {
    DocumentReading reading;
    if (!json::read_text(text, reading)) state.SkipWithError("the text did not parse");
    benchmark::DoNotOptimize(DomMirror(reading).document());
  }
  state.SetComplexityN(state.range(0));
}

BENCHMARK(report_on_batch)->Arg(2'000)->Arg(8'000)->Arg(32'000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(report_on_interleaved_batch)
    ->Arg(2'000)
    ->Arg(8'000)
    ->Arg(32'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(read_snapshot)->Arg(2'000)->Arg(8'000)->Arg(32'000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(seed_from_whole_tree)->Arg(32'000)->Unit(benchmark::kMillisecond);
BENCHMARK(seed_as_read)->Arg(32'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace galvertine::action_observation
