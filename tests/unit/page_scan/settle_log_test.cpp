/*
 * Feeds made-up settle outcomes to a log and reads back the summary that it writes for the host.
 * Each wait is asked for and recorded in one go, so the order of the calls is the order of
 * checkpoints and passes. The tests cover how waits are merged, capped and checked for
 * consistency.
 */
#include "page_scan/settle_log.h"

#include <gmock/gmock.h>

#include "json/view.h"
#include "json/writer.h"

namespace galvertine::page_scan {
namespace {

using page_bridge::SettleOutcome;
using page_bridge::SettleStatus;

class SettleLogTest : public ::testing::Test {
 protected:
  void record(SettleOutcome outcome) { log.record(log.request_after_scroll({0, 400}), std::move(outcome)); }

  // Writes the summary afresh on each call, so a test can look at it between two waits.
  std::string summary(std::string_view pointer) const {
    json::Object host_record;
    log.write_summary(host_record);
    return json::to_string(json::member(host_record, "hostSettle").pointer(pointer).copy());
  }

  ScanOptions options;
  // Built from the options, which must therefore be declared first.
  SettleLog log{options};
};

TEST_F(SettleLogTest, TheSummaryIsAsBadAsTheWorstWait) {
  EXPECT_EQ(summary("/outcome"), R"("coverage-unknown")");

  record({.end_generation = 4,
          .observed_signals = {"b"},
          .waited_ms = 5,
          .coverage_known = true,
          .status = SettleStatus::MaximumWait});
  log.begin_rebuild();
  record({.observed_signals = {"b", "a"}, .waited_ms = 7, .coverage_known = true, .status = SettleStatus::Stable});
  // The later stable wait does not mend the earlier one. Signals are merged and sorted, and the
  // waits add up: 5 + 7 = 12.
  EXPECT_EQ(summary("/outcome"), R"("maximum-wait")");
  EXPECT_EQ(summary("/observedSignals"), R"(["a","b"])");
  EXPECT_EQ(summary("/waitedMs"), "12");
  EXPECT_EQ(summary("/endGeneration"), "4");
  EXPECT_EQ(summary("/passes/1/pass"), R"("authoritative-rebuild")");
  EXPECT_EQ(summary("/passes/1/outcome"), R"("stable")");
  EXPECT_EQ(summary("/checkpoints/1/positionIndex"), "1");

  // Unknown coverage outranks even a stable status.
  record({.coverage_known = false, .status = SettleStatus::Stable});
  EXPECT_EQ(summary("/outcome"), R"("coverage-unknown")");
}

TEST_F(SettleLogTest, CountsEveryWaitButKeepsOnlyTheFirstInFull) {
  options.settle_budget_ms = 50'000;
  for (int wait = 0; wait < 129; ++wait) record({.waited_ms = 70});

  // The budget counts down from 10'000 despite the larger option: 129 waits of 70 ms leave 970. Of
  // the checkpoints, 128 are kept.
  EXPECT_EQ(log.budget_ms(), 10'000 - 129 * 70);
  EXPECT_EQ(summary("/checkpointCount"), "129");
  EXPECT_EQ(summary("/checkpoints/128"), "null");
  EXPECT_EQ(summary("/checkpointDiagnosticsTruncated"), "true");
}

TEST_F(SettleLogTest, ARunIsConsistentOnOneDocumentThatEndsQuiet) {
  record({.start_generation = 1, .end_generation = 2});
  // The watermark moves from 5 to 7 during this wait, so the run does not yet end quiet.
  record({.end_generation = 2, .start_watermark = 5, .end_watermark = 7});
  EXPECT_FALSE(log.is_consistent_from(1));
  record({.start_generation = 2, .start_watermark = 7});
  EXPECT_TRUE(log.is_consistent_from(1));
  EXPECT_FALSE(log.is_consistent_from(0));
  // The run had reached generation 2, so a wait that starts at 3 breaks the chain.
  record({.start_generation = 3});
  EXPECT_FALSE(log.is_consistent_from(1));
}

}  // namespace
}  // namespace galvertine::page_scan
