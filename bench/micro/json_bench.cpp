// Parsing 20 MB of JSON, beside Node's JSON.parse on the same text. Neither side's time includes freeing the result.

#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "json/parse.h"
#include "json/writer.h"
#include "support/files.h"
#include "support/sample_json.h"

namespace galvertine::json {
namespace {

// Also passed to the Node script as its number of parses, so that it prints one time for each
// iteration that reads one.
constexpr int kRuns = 10;

const std::string& sample() {
  // Built on the first call and kept, so every benchmark here works on the same text and later
  // calls cost nothing.
  static const std::string text = testing::sample_accessibility_tree(20'000'000);
  return text;
}

void count_bytes(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sample().size()));
}

void parse_20_mb(benchmark::State& state) {
  const std::string& text = sample();
  for (auto _ : state) {
    Value value = parse(text).value();
    state.PauseTiming();
    // Frees the tree while the clock is stopped; left to the end of the scope, its destruction
    // would be timed.
    value = nullptr;
    state.ResumeTiming();
  }
  count_bytes(state);
}
BENCHMARK(parse_20_mb)->Iterations(kRuns)->UseRealTime()->Unit(benchmark::kMillisecond);

void node_parse_20_mb(benchmark::State& state) {
  const testing::TemporaryDirectory directory;
  testing::write_file(directory.path() / "sample.json", sample());
  // The script reads the text before its loop and prints the seconds of each parse on a line of
  // its own.
  testing::write_file(directory.path() / "parse.cjs", R"(
    const text = require("node:fs").readFileSync(`${__dirname}/sample.json`, "utf8");
    for (let run = 0; run < process.argv[2]; run++) {
      const start = performance.now();
      JSON.parse(text);
      console.log((performance.now() - start) / 1000);
    })");
  std::FILE* const node = popen(fmt::format("node '{}/parse.cjs' {}", directory.path().string(), kRuns).c_str(), "r");
  for (auto _ : state) {
    double seconds = 0;
    if (!node || std::fscanf(node, "%lf", &seconds) != 1) {
      state.SkipWithError("node gave no time");
      break;
    }
    // The time is the one Node measured, so its startup, the file reading and the wait on the pipe
    // stay out of the result.
    state.SetIterationTime(seconds);
  }
  if (node) pclose(node);
  count_bytes(state);
}
BENCHMARK(node_parse_20_mb)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

void write_20_mb(benchmark::State& state) {
  const Value value = parse(sample()).value();
  for (auto _ : state) benchmark::DoNotOptimize(to_string(value));
  count_bytes(state);
}
BENCHMARK(write_20_mb)->Iterations(kRuns)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace galvertine::json
