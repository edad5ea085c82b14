// Small CDP events a second, from a pipe to the settlement coordinator, in one unbroken burst on each of the three ways
// there. A run fails if one event is lost. The target is 50,000 a second; the reference only reads and parses them.

#include <string>
#include <string_view>
#include <thread>

#include <benchmark/benchmark.h>

#include "async/loop.h"
#include "json/writer.h"
#include "page_settle/settlement_coordinator.h"
#include "runtime/requests/request_loop.h"
#include "support/fake_chrome.h"
#include "support/pipe.h"

namespace galvertine::managed_browser {
namespace {

constexpr std::uint64_t kBurstEvents = 100'000;

const json::Object kFrameParams{{"frameId", "8A1F0C2E5B7D49E3A6C1F09B2D4E7A35"}, {"reason", "remove"}};

// Writes one message many times from a thread of its own, and then ends the input.
class Burst {
 public:
  explicit Burst(const json::Object& params) {
    const json::Object message{{"jsonrpc", "2.0"}, {"method", "bridge/event"}, {"params", params}};
    writer_ = std::thread(
        [frame = protocol::TransportFrame{.header = json::to_string(message)}, end = std::move(pipe_.writing)] {
          for (std::uint64_t sent = 0; sent < kBurstEvents && protocol::write_frame(end.get(), frame);) ++sent;
        });
  }
  ~Burst() { writer_.join(); }

  std::unique_ptr<protocol::MessageInput> input() { return protocol::read_messages_from(std::move(pipe_.reading)); }

 private:
  testing::Pipe pipe_;
  std::thread writer_;
};

// A runtime with one session, whose page has the flat session "S".
struct Rig {
  Rig() : session(loop.run(runtime.browsers.provision_managed_browser({}, {})).value()) {
    chrome.emit("cdp1", "Target.attachedToTarget", testing::FakeChrome::attachment("S", "page"));
    loop.run_until_idle();
  }

  async::EventLoop loop;
  testing::FakeSdk sdk;
  runtime::RuntimeState runtime{sdk.shared_peer()};
  testing::FakeChrome chrome{sdk, [this](json::Value event) { runtime.event_router.handle_bridge_event(event, {}); }};
  ManagedSessionBrowser session;
};

double seconds_since(base::Instant start) {
  return std::chrono::duration<double>(base::elapsed_since(start)).count();
}

void intake(benchmark::State& state, std::string_view event, const json::Object& params) {
  for (auto _ : state) {
    Rig rig;
    const auto heard = [&] { return rig.session.settlement->activity_mark().watermark; };
    const std::uint64_t before = heard();
    const base::Instant start = base::now();
    Burst burst(rig.chrome.notification("S", event, params));
    rig.loop.run(runtime::serve_connection(rig.runtime, burst.input()));
    state.SetIterationTime(seconds_since(start));
    if (heard() - before != kBurstEvents) state.SkipWithError("events were lost");
  }
  state.SetItemsProcessed(state.iterations() * kBurstEvents);
}

void read_and_parse_only(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) {
    const base::Instant start = base::now();
    Burst burst(rig.chrome.notification("S", "Page.frameStoppedLoading", kFrameParams));
    const auto drain = [](std::unique_ptr<protocol::MessageInput> input) -> Task<> {
      while (co_await input->next()) {
      }
    };
    rig.loop.run(drain(burst.input()));
    state.SetIterationTime(seconds_since(start));
  }
  state.SetItemsProcessed(state.iterations() * kBurstEvents);
}

json::Object from_child_session(std::string_view event, const json::Object& params) {
  return {{"sessionId", "child"}, {"message", json::to_string(json::Object{{"method", event}, {"params", params}})}};
}

BENCHMARK(read_and_parse_only)->UseManualTime();
BENCHMARK_CAPTURE(intake, direct, "Page.frameStoppedLoading", kFrameParams)->UseManualTime();
BENCHMARK_CAPTURE(intake, through_the_pump, "Page.frameDetached", kFrameParams)->UseManualTime();
BENCHMARK_CAPTURE(intake, from_a_child_session, "Target.receivedMessageFromTarget",
                  from_child_session("Page.frameStoppedLoading", kFrameParams))
    ->UseManualTime();

}  // namespace
}  // namespace galvertine::managed_browser
