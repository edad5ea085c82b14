/*
 * Checks the table that remembers timers between captures, so that a firing which names no frame
 * can be given the one from its installation. The table rewrites a batch in place and asks the
 * registry whether a frame still has an owner. One table serves all the calls of a test, so their
 * order matters.
 */
#include "trace_broker/ledger/timer_ownership.h"

#include <gtest/gtest.h>

#include "trace_broker/trace_events.h"

namespace galvertine::trace_broker {
namespace {

using enum TimerEventKind;
using enum TraceFailure;

// Thread and id are the same by default, so events from separate calls concern one timer.
TimerEvent timer(TimerEventKind kind, std::optional<std::string> frame = {}, std::optional<bool> single_shot = {},
                 std::string id = "7") {
  return {.kind = kind,
          .thread = TraceThread{1, 2},
          .timer_id = std::move(id),
          .frame = std::move(frame),
          .single_shot = single_shot};
}

class TimerOwnership : public ::testing::Test {
 protected:
  TimerOwnership() {
    // Both frames belong to one context, so a clash of F and G is about the frame and not about
    // the owner.
    registry.record_frame("s", "F", "c");
    registry.record_frame("s", "G", "c");
  }

  TraceBatch attribute(std::vector<ProjectedTraceEvent> events, TraceFailureSet failures = {}) {
    TraceBatch batch{.events = std::move(events), .failures = std::move(failures)};
    table.attribute(batch, registry);
    return batch;
  }

  // The frame that a firing is given in a capture of its own.
  std::optional<std::string> fire() { return event_frame(attribute({timer(Fire)}).events.at(0)); }

  TraceOwnershipRegistry registry;
  TimerOwnershipTable table;
};

TEST_F(TimerOwnership, ASingleShotTimerEndsWithItsFiring) {
  attribute({timer(Install, "F", true)});
  EXPECT_EQ(attribute({timer(Fire)}), TraceBatch{.events = {timer(Fire, "F", true)}});
  EXPECT_EQ(fire(), std::nullopt);
}

TEST_F(TimerOwnership, ARepeatingTimerLastsUntilItIsRemoved) {
  attribute({timer(Install, "F", false), timer(Fire)});
  EXPECT_EQ(fire(), "F");
  attribute({timer(Remove)});
  EXPECT_EQ(fire(), std::nullopt);
}

TEST_F(TimerOwnership, ATimerIsForgottenAfterAFailedCaptureOrWithItsFrame) {
  attribute({timer(Install, "F")});
  // A capture that lost data may have missed a removal, so no earlier timer can be trusted after
  // it.
  attribute({}, {DataLoss});
  EXPECT_EQ(fire(), std::nullopt);

  attribute({timer(Install, "F")});
  registry.release_owner_frame("F");
  EXPECT_EQ(fire(), std::nullopt);
}

// The firing before the contradiction stays without a frame too, and the final fire() shows that
// the installation was not kept. A repeated installation must name an owned frame, and the same
// one as before.
TEST_F(TimerOwnership, AContradictionFailsTheBatchAndAttributesNothing) {
  for (const TimerEvent& contradiction :
       {timer(Install, "G"), timer(Install), timer(Install, "unowned"), timer(Fire, "G"), timer(Remove, "F", true)}) {
    const std::vector<ProjectedTraceEvent> events{timer(Install, "F", false), timer(Fire), contradiction};
    EXPECT_EQ(attribute(events), (TraceBatch{.events = events, .failures = {MalformedEvent}, .complete = false}));
    EXPECT_EQ(fire(), std::nullopt);
  }
}

TEST_F(TimerOwnership, AFullTableTakesOnlyTheTimersItKnows) {
  std::vector<ProjectedTraceEvent> installs;
  for (int i = 0; i < 16'384; ++i) installs.emplace_back(timer(Install, "F", true, std::to_string(i)));
  EXPECT_TRUE(attribute(installs).complete);

  // Installing a known timer again needs no new place, and an id of more than 512 characters is
  // passed over without a failure.
  EXPECT_TRUE(attribute({timer(Install, "F", true, "0"), timer(Install, "F", true, std::string(513, '9'))}).complete);
  EXPECT_EQ(attribute({timer(Install, "F", true, "new")}).failures, TraceFailureSet{ProjectionOverflow});
}

}  // namespace
}  // namespace galvertine::trace_broker
