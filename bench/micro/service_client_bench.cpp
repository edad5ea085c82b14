// Measuring, writing and sealing a 20 MB decision request, beside zlib at level 6 alone on the same bytes.
//
// The argument is the percentage of the request that is a dynamic value, as the search bundle and the elements are. The
// rest is the raw snapshot.

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "json/parse.h"
#include "service_client/calls/decision_request.h"
#include "support/sample_json.h"

namespace galvertine::service_client {
namespace {

constexpr std::size_t kBytesPerPercent = 200'000;

DecisionRequest sample_request(const benchmark::State& state) {
  const auto dynamic_percent = static_cast<std::size_t>(state.range(0));
  DecisionRequest request;
  request.input.raw_snapshot =
      base::share_text(testing::sample_accessibility_tree((100 - dynamic_percent) * kBytesPerPercent));
  request.input.perception["browserSignals"].emplace_object()["searchBundle"] =
      json::parse(testing::sample_accessibility_tree(dynamic_percent * kBytesPerPercent)).value();
  return request;
}

void write_and_seal(benchmark::State& state) {
  DecisionRequest request = sample_request(state);
  // Any odd modulus costs the same.
  const PayloadEncryptionKey key{.public_key = RsaPublicKey::create(std::string(384, '\xFF'), {"\1\0\1", 3}).value()};
  for (auto _ : state) {
    fit_to_wire_budget(request).value();
    benchmark::DoNotOptimize(seal_payload([&](json::Writer& writer) { writer.value(request); }, key).value());
  }
}
BENCHMARK(write_and_seal)->Arg(10)->Arg(50)->MinTime(3)->Unit(benchmark::kMillisecond);

// The part of `write_and_seal` that counts the body against its budget.
void measure_alone(benchmark::State& state) {
  const DecisionRequest request = sample_request(state);
  for (auto _ : state) benchmark::DoNotOptimize(json::serialized_size(request));
}
BENCHMARK(measure_alone)->Arg(10)->Arg(50)->MinTime(3)->Unit(benchmark::kMillisecond);

void zlib_alone(benchmark::State& state) {
  const std::string text = json::to_string(sample_request(state));
  std::vector<Bytef> compressed(compressBound(text.size()));
  for (auto _ : state) {
    uLongf size = compressed.size();
    if (compress2(compressed.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(), 6) != Z_OK) {
      state.SkipWithError("zlib failed");
    }
  }
}
BENCHMARK(zlib_alone)->Arg(10)->Arg(50)->MinTime(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace galvertine::service_client
