// The cost of reducing a picture of a page to digests from the answers' text, as the frame reader hands them over,
// beside what the picture costs Chromium; and the coordinator under a flood of events. Run it from the project's root.
#include <sys/resource.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "base/memory.h"
#include "json/events.h"
#include "json/parse.h"
#include "json/raw.h"
#include "page_settle/digest/accessibility.h"
#include "page_settle/digest/dom_snapshot.h"
#include "page_settle/digest/listeners.h"
#include "page_settle/settlement_coordinator.h"
#include "support/spare_threads.h"

namespace galvertine::page_settle {
namespace {

std::string ask_chromium(std::int64_t elements) {
  const std::string command = fmt::format("node bench/micro/page-settle-inputs.js {}", elements);
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
  std::string text;
  std::array<char, 65'536> chunk;
  while (const std::size_t size = std::fread(chunk.data(), 1, chunk.size(), pipe.get()))
    text.append(chunk.data(), size);
  return text;
}

// The two large answers are read as their text streams past, the listeners from a tree.
struct Answers {
  json::Value listeners;
  std::string snapshot;
  std::string accessibility;
  double chrome_seconds = 0;
};

// The large answers keep their members in Chromium's order, as the runtime reads them: a text written again from a
// tree would have them sorted, and the readers guess a column's size from the one before it.
Answers answers_of(std::string_view text) {
  const json::Value recorded = json::parse(text).value();
  const auto members = json::raw_members(text).value();
  return {.listeners = json::View(recorded)["listeners"]["document"].copy(),
          .snapshot = std::string(json::find_raw(members, "snapshot")),
          .accessibility = std::string(json::find_raw(members, "accessibility")),
          .chrome_seconds = *json::View(recorded)["chromeSeconds"].number()};
}

// As many as the runtime's pool has on a machine of eight cores or more.
constexpr std::size_t kPoolThreads = 8;

json::SpareThreads& pool_threads() {
  static testing::SpareThreads threads(kPoolThreads);
  return threads;
}

// The snapshot is read as the runtime reads it, its columns on the pool.
void project(const Answers& answers) {
  auto records = parse_event_listeners(answers.listeners, "document").value();
  KnownNodes known{.listener_nodes = digest_listeners(std::move(records)).listener_nodes};
  SnapshotReading snapshot;
  json::read_text(answers.snapshot, snapshot, {.spare_threads = &pool_threads()}).value();
  const auto dom = project_dom_snapshot(snapshot, known).value();
  AxReading tree;
  json::read_text(answers.accessibility, tree).value();
  auto accessibility = project_ax_tree(tree, dom.live_region_nodes).value();
  benchmark::DoNotOptimize(accessibility);
}

// The pages faulted in so far, of memory that was fresh to the process.
long minor_faults() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// The allocator is set up as the runtime sets it up, since where a large reading's memory comes from is part of its
// cost.
const Answers& recorded_answers(std::int64_t elements) {
  static std::map<std::int64_t, Answers> recorded;
  if (recorded.empty()) base::configure_allocator();
  if (!recorded.contains(elements)) recorded[elements] = answers_of(ask_chromium(elements));
  return recorded[elements];
}

// Both sides of "share_of_chrome" are processor time.
void projections(benchmark::State& state) {
  const std::int64_t elements = state.range();
  const Answers& answers = recorded_answers(elements);

  const std::clock_t start = std::clock();
  for (auto _ : state) project(answers);
  const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC / state.iterations();
  const double chrome_seconds = answers.chrome_seconds;
  state.counters["chrome_ms"] = chrome_seconds * 1000;
  state.counters["share_of_chrome"] = seconds / chrome_seconds;
  state.SetComplexityN(elements);
}
BENCHMARK(projections)->Arg(5'000)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Each of the snapshot's digest streams hashed alone, from an answer that was checked once.
void snapshot_stream(benchmark::State& state) {
  const Answers& answers = recorded_answers(20'000);
  auto reading = std::make_shared<SnapshotReading>();
  json::read_text(answers.snapshot, *reading).value();
  const CheckedSnapshot snapshot = check_dom_snapshot(reading, {}).value();
  const SnapshotStream stream = kSnapshotStreams[state.range()];
  for (auto _ : state) benchmark::DoNotOptimize(hash_snapshot_stream(snapshot, stream));
}
BENCHMARK(snapshot_stream)->DenseRange(0, kSnapshotStreams.size() - 1)->Unit(benchmark::kMillisecond);

// The answer checked, before its streams are hashed.
void snapshot_check(benchmark::State& state) {
  const Answers& answers = recorded_answers(20'000);
  auto reading = std::make_shared<SnapshotReading>();
  json::read_text(answers.snapshot, *reading).value();
  for (auto _ : state) benchmark::DoNotOptimize(check_dom_snapshot(reading, {}).value());
}
BENCHMARK(snapshot_check)->Unit(benchmark::kMillisecond);

// Each of the two large answers projected alone, with nothing known of the rest of the picture.
auto project_alone(const SnapshotReading& snapshot) {
  return project_dom_snapshot(snapshot, {}).value();
}
auto project_alone(const AxReading& tree) {
  return project_ax_tree(tree, {}).value();
}

// The parts of a picture apart, for each of its two large answers: the reading of the answer as the frame reader does
// it while the answer arrives, each into a reading of its own as every picture has, and the projection of what was
// read.
template <class Reading>
void answer_read(benchmark::State& state, std::string Answers::* answer) {
  const std::string& text = recorded_answers(state.range()).*answer;
  const long faults = minor_faults();
  for (auto _ : state) {
    Reading reading;
    json::read_text(text, reading).value();
    benchmark::DoNotOptimize(reading);
  }
  state.counters["faults"] = static_cast<double>(minor_faults() - faults) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The snapshot's reading with its columns read on the pool, by the wall clock, and the processor time of all threads.
void snapshot_read_apart(benchmark::State& state) {
  const std::string& text = recorded_answers(state.range()).snapshot;
  const std::clock_t start = std::clock();
  for (auto _ : state) {
    SnapshotReading reading;
    json::read_text(text, reading, {.spare_threads = &pool_threads()}).value();
    benchmark::DoNotOptimize(reading);
  }
  state.counters["all_threads_cpu_ms"] =
      1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(snapshot_read_apart)->Arg(5'000)->Arg(20'000)->Unit(benchmark::kMillisecond)->UseRealTime();

template <class Reading>
void answer_projection(benchmark::State& state, std::string Answers::* answer) {
  Reading reading;
  json::read_text(recorded_answers(state.range()).*answer, reading).value();
  for (auto _ : state) {
    auto projection = project_alone(reading);
    benchmark::DoNotOptimize(projection);
  }
}

// As "snapshot_read/5000", "snapshot_projection/5000" and so on.
template <class Reading>
bool register_answer_parts(std::string_view answer_name, std::string Answers::* answer) {
  for (const auto& [part, measure] :
       {std::pair{"read", &answer_read<Reading>}, std::pair{"projection", &answer_projection<Reading>}}) {
    benchmark::RegisterBenchmark(fmt::format("{}_{}", answer_name, part).c_str(), measure, answer)
        ->Arg(5'000)
        ->Arg(20'000)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}
[[maybe_unused]] const bool kAnswerPartsRegistered =
    register_answer_parts<SnapshotReading>("snapshot", &Answers::snapshot) &&
    register_answer_parts<AxReading>("accessibility", &Answers::accessibility);

// Each of the tree's two digests, which the probe hashes at once.
void accessibility_digest(benchmark::State& state) {
  const Answers& answers = recorded_answers(state.range(0));
  auto tree = std::make_shared<AxReading>();
  json::read_text(answers.accessibility, *tree).value();
  const CheckedAxTree checked = check_ax_tree(std::move(tree), {}).value();
  for (auto _ : state) {
    Digest digest = state.range(1) == 0 ? hash_ax_structure(checked) : hash_ax_properties(checked);
    benchmark::DoNotOptimize(digest);
  }
}
BENCHMARK(accessibility_digest)
    ->ArgsProduct({{20'000}, {0, 1}})
    ->ArgNames({"elements", "properties"})
    ->Unit(benchmark::kMillisecond);

// Every event names a new request, node or animation, so that each table is pressed against its cap.
void event_flood(benchmark::State& state) {
  SettlementCoordinator coordinator;
  coordinator.ingest_settlement_event("main", "Target.attachedToTarget", json::Object{{"type", "page"}});
  constexpr std::array kMethods = {"Network.requestWillBeSent", "DOM.characterDataModified",
                                   "DOM.childNodeInserted",     "DOM.childNodeRemoved",
                                   "DOM.childNodeInserted",     "Animation.animationStarted"};
  json::Value params =
      json::parse(R"({"nodeType":3,"animation":{"id":"","source":{"infinite":true,"backendNodeId":1}}})").value();
  json::Object& members = params.as_object();
  std::size_t count = 0;
  std::size_t largest_table = 0;
  for (auto _ : state) {
    const std::size_t round = count / kMethods.size();
    members["requestId"] = params.at_pointer("/animation/id") = std::to_string(round);
    members["nodeId"] = round;
    members["parentNodeId"] = count;
    coordinator.ingest_settlement_event("main", kMethods[count++ % kMethods.size()], params);
    largest_table = std::max(largest_table, coordinator.largest_table_size());
  }
  if (largest_table > kMaxTableEntries) state.SkipWithError("a table outgrew its cap");
  state.counters["largest_table"] = largest_table;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(event_flood)->Iterations(1'000'000);

}  // namespace
}  // namespace galvertine::page_settle
