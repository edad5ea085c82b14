/*
 * Checks the registry that tells which context owns a target or frame id. Sessions report ids, and
 * releasing a session, frame or context takes the reports back. Contradictory reports leave an id
 * without an owner, and the registry's failures say whether its answers can be relied on. The
 * tests differ mainly in what a release can undo: some conflicts end with it, while others, like
 * saturation, stay.
 */
#include "trace_broker/ledger/ownership_registry.h"

#include <gtest/gtest.h>

#include "trace_broker/trace_events.h"

namespace galvertine::trace_broker {
namespace {

using enum OwnershipAnswer;

class OwnershipRegistry : public ::testing::Test {
 protected:
  // Gives "nobody" for an unknown id as well as for one in conflict.
  std::string_view owner(const std::string& id) const { return registry.resolve_trace_owner(id).value_or("nobody"); }

  TraceOwnershipRegistry registry;
};

TEST_F(OwnershipRegistry, ATargetLastsUntilItsLastSessionIsReleased) {
  EXPECT_EQ(registry.record_target("s1", "t", "c"), Recorded);
  // Repeating a report adds no second hold, so one release of s1 is enough.
  EXPECT_EQ(registry.record_target("s1", "t", "c"), Recorded);
  EXPECT_EQ(registry.record_target("s2", "t", "c"), Recorded);

  registry.release_owner_session("s1");
  EXPECT_EQ(owner("t"), "c");
  registry.release_owner_session("s2");
  EXPECT_EQ(owner("t"), "nobody");
  EXPECT_EQ(registry.failures(), TraceFailureSet{});
}

TEST_F(OwnershipRegistry, AFrameGoesWithTheSessionThatReportedItLast) {
  registry.record_frame("s1", "moved", "c");
  registry.record_frame("s1", "stayed", "c");
  // Unlike a target, a frame has one holding session, and the latest report replaces it. Releasing
  // s1 must therefore leave "moved" alone.
  registry.record_frame("s2", "moved", "c");

  registry.release_owner_session("s1");
  EXPECT_EQ(owner("stayed"), "nobody");
  EXPECT_EQ(owner("moved"), "c");
  registry.release_owner_frame("moved");
  EXPECT_EQ(owner("moved"), "nobody");
}

TEST_F(OwnershipRegistry, AConflictOutlivesEveryRelease) {
  registry.record_target("s1", "t", "c1");
  registry.record_frame("s1", "f", "c1");
  EXPECT_EQ(registry.record_target("s2", "t", "c2"), Conflict);
  EXPECT_EQ(registry.record_frame("s2", "f", "c2"), Conflict);
  EXPECT_EQ(owner("t"), "nobody");
  EXPECT_EQ(owner("f"), "nobody");

  registry.release_owner_session("s1");
  registry.release_owner_session("s2");
  EXPECT_EQ(registry.failures(), TraceFailureSet{TraceFailure::MalformedEvent});
  // Even the context that came first is refused, since the ids stay marked after both sessions are
  // gone.
  EXPECT_EQ(registry.record_target("s3", "t", "c1"), Conflict);
  EXPECT_EQ(registry.record_frame("s3", "f", "c1"), Conflict);
}

TEST_F(OwnershipRegistry, AMismatchOfTargetAndFrameEndsWithEitherOfThem) {
  registry.record_target("s1", "id", "c1");
  EXPECT_EQ(registry.record_frame("s2", "id", "c2"), Conflict);
  EXPECT_EQ(owner("id"), "nobody");
  EXPECT_EQ(registry.failures(), TraceFailureSet{TraceFailure::MalformedEvent});

  // The frame was stored despite the conflict. Once the target is gone, only c2 claims the id, so
  // the owner is clear again and the failure disappears.
  registry.release_owner_session("s1");
  EXPECT_EQ(owner("id"), "c2");
  EXPECT_EQ(registry.failures(), TraceFailureSet{});
}

TEST_F(OwnershipRegistry, ASessionMaySwitchTargetsOnlyWithinItsContext) {
  registry.record_target("s", "t1", "c1");
  EXPECT_EQ(registry.record_target("s", "t2", "c1"), Recorded);
  EXPECT_EQ(owner("t1"), "nobody");
  EXPECT_EQ(owner("t2"), "c1");

  EXPECT_EQ(registry.record_target("s", "t3", "c2"), Conflict);
  EXPECT_EQ(owner("t2"), "nobody");
  // The session itself is now in conflict, so even its former context is refused. Releasing the
  // session clears this, and t3 was never spoiled by the refused report.
  EXPECT_EQ(registry.record_target("s", "t4", "c1"), Conflict);

  registry.release_owner_session("s");
  EXPECT_EQ(registry.record_target("s", "t3", "c2"), Recorded);
}

TEST_F(OwnershipRegistry, ASwitchToAnotherContextsTargetSpoilsBothTargets) {
  registry.record_target("s1", "t1", "c1");
  registry.record_target("s2", "t2", "c2");
  // The report agrees with the context of s1 but not with the owner of t2. As s1 is now in doubt,
  // t1 loses its owner too.
  EXPECT_EQ(registry.record_target("s1", "t2", "c1"), Conflict);
  EXPECT_EQ(owner("t1"), "nobody");
  EXPECT_EQ(owner("t2"), "nobody");
}

TEST_F(OwnershipRegistry, ReleasingAContextLeavesTheOthersAlone) {
  registry.record_target("s1", "t1", "c1");
  // This session never reported a target, so the frame has to be found by its context and not
  // through a session.
  registry.record_frame("unattached", "f1", "c1");
  registry.record_target("s2", "t2", "c2");
  registry.record_frame("s2", "f2", "c2");

  registry.release_context("c1");
  EXPECT_EQ(owner("t1"), "nobody");
  EXPECT_EQ(owner("f1"), "nobody");
  EXPECT_EQ(owner("t2"), "c2");
  EXPECT_EQ(owner("f2"), "c2");
  // The session's tie to c1 is gone as well, otherwise c3 would be a conflict.
  EXPECT_EQ(registry.record_target("s1", "t3", "c3"), Recorded);
}

TEST_F(OwnershipRegistry, AnInvalidIdMarksTheRegistry) {
  EXPECT_EQ(registry.record_target(std::string(513, 's'), "t", "c"), InvalidId);
  EXPECT_EQ(registry.record_frame("s", "f", ""), InvalidId);
  EXPECT_EQ(owner("t"), "nobody");
  EXPECT_EQ(registry.failures(), TraceFailureSet{TraceFailure::MalformedEvent});
}

TEST_F(OwnershipRegistry, OneSessionTooManyStopsAllRecording) {
  // All sessions share one target, so it is their number that reaches the limit of 4,096.
  for (int i = 0; i < 4'096; ++i) ASSERT_EQ(registry.record_target(std::to_string(i), "t", "c"), Recorded);
  EXPECT_EQ(registry.record_target("surplus", "t", "c"), Saturated);

  registry.release_owner_session("0");
  // Neither the freed place nor a known session helps: saturation is final here, because the
  // registry has already missed a report.
  EXPECT_EQ(registry.record_frame("1", "f", "c"), Saturated);
  EXPECT_EQ(registry.failures(), TraceFailureSet{TraceFailure::ProjectionOverflow});
}

TEST_F(OwnershipRegistry, OnlyFramesWithoutAConflictGiveTheirPlaceBack) {
  for (int i = 0; i < 16'384; ++i) ASSERT_EQ(registry.record_frame("s", std::to_string(i), "c"), Recorded);
  // Frame "1" is now in conflict and keeps its place when released, so that the conflict is
  // remembered. Only frame "0" makes room, which "fits" takes.
  registry.record_frame("s", "1", "other");
  registry.release_owner_frame("0");
  registry.release_owner_frame("1");

  EXPECT_EQ(registry.record_frame("s", "fits", "c"), Recorded);
  EXPECT_EQ(registry.record_frame("s", "surplus", "c"), Saturated);
}

}  // namespace
}  // namespace galvertine::trace_broker
