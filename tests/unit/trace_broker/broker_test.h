// A broker whose SDK plays Chrome's tracing: one trace at a time, whose data follows "Tracing.end" after a delay. The
// nth trace holds one long task at time n, so a test can tell whose data a batch carries. As Chrome does, it takes a
// second "Tracing.end" while it still sends the data, which garbles the rest: the test fails.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/async_test.h"
#include "support/fake_sdk.h"
#include "trace_broker/trace_broker.h"
#include "trace_broker/trace_events.h"

namespace galvertine::trace_broker {

using enum TraceFailure;
using ::testing::ElementsAre;
using testing::SdkAnswer;
using testing::SdkRequest;

class BrokerTest : public testing::AsyncTest {
 protected:
  BrokerTest() {
    sdk.on("Tracing.start", [this](const SdkRequest&) {
      EXPECT_FALSE(chrome_is_tracing) << "a trace was started over a running one";
      chrome_is_tracing = true;
      ++traces_started_;
      return SdkAnswer();
    });
    sdk.on("Tracing.end", [this](const SdkRequest&) {
      if (!chrome_is_tracing) return refusal();
      EXPECT_FALSE(flush_.is_running()) << "a trace was ended again while its data was being sent";
      if (!flush_.is_running()) flush_ = async::spawn(flush());
      return SdkAnswer().after(end_answer_delay);
    });
  }

  static SdkAnswer refusal() { return SdkAnswer::error("BRIDGE_ERROR"); }

  void open_context(const std::string& key = "c") {
    ASSERT_EQ(broker->register_trace_context(key), std::nullopt);
    run(broker->start_context_pre_roll(key));
  }

  TraceAcquisition acquire(const std::string& key = "c", WhenBusy when_busy = WhenBusy::FailFast,
                           base::Duration limit = 15s) {
    budget = {};
    return run(broker->acquire_capture_trace(key, limit, std::nullopt, budget, when_busy));
  }

  std::optional<TraceBatch> ingest(base::Duration limit = 5s) {
    return run(broker->ingest_captured_trace("c", limit, std::nullopt, budget));
  }

  void finalize(TraceAcquisition& window) { run(broker->finalize_capture(std::move(window.lease.value())).wait()); }

  // What was sent, with the second of the test in which it was: "start 0", "end 10".
  std::vector<std::string> commands() const {
    std::vector<std::string> lines;
    for (const SdkRequest& request : sdk.requests()) {
      lines.push_back(
          fmt::format("{} {}", request.name.substr(request.name.find('.') + 1), (request.time - began_) / 1s));
    }
    return lines;
  }

  // The batch of a context that received the data of these traces and these codes.
  static TraceBatch data_of(const std::vector<std::uint64_t>& traces, TraceFailureSet failures = {},
                            std::string key = "c") {
    TraceBatch batch{.context_key = std::move(key), .failures = failures, .complete = failures.empty()};
    for (const std::uint64_t trace : traces) batch.events.emplace_back(slice(std::nullopt, trace));
    return batch;
  }

  testing::FakeSdk sdk;
  std::shared_ptr<TraceBroker> broker =
      std::make_shared<TraceBroker>(sdk.shared_peer(), protocol::BridgeReference{"browser-session", "CDPSession"});
  TraceBudget budget;
  bool chrome_is_tracing = false;
  base::Duration flush_delay = 10ms;
  base::Duration end_answer_delay{};

 private:
  Task<> flush() {
    co_await async::sleep_for(flush_delay);
    const json::Value data = chunk({json::Object{{"name", "RunTask"}, {"ts", traces_started_}, {"dur", 50'000}}});
    const json::Value complete = json::Array(1, json::Object());
    chrome_is_tracing = false;
    broker->ingest_tracing_event("Tracing.dataCollected", data);
    broker->ingest_tracing_event("Tracing.tracingComplete", complete);
  }

  base::Instant began_ = base::now();
  int traces_started_ = 0;
  async::TaskHandle flush_;
};

}  // namespace galvertine::trace_broker
