/*
 * Checks the bounded store in which each registered context collects its trace data until a drain
 * takes it. Delivery goes through the same merging rules that the last two tests apply to bare
 * batches.
 */
#include "trace_broker/ledger/context_inboxes.h"

#include <gtest/gtest.h>

#include "trace_broker/trace_events.h"

namespace galvertine::trace_broker {
namespace {

using enum TraceFailure;

TEST(ContextInboxes, RefusesBadDuplicateAndSurplusKeys) {
  TraceContextInboxes inboxes;
  EXPECT_EQ(inboxes.add(""), MalformedEvent);
  EXPECT_EQ(inboxes.add(std::string(513, 'k')), MalformedEvent);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(inboxes.add(std::to_string(i)), std::nullopt);
  // The store is full at 64 keys, yet a known key is reported as a duplicate, not as an overflow.
  EXPECT_EQ(inboxes.add("0"), ConcurrentCapture);
  EXPECT_EQ(inboxes.add("64"), InboxOverflow);

  inboxes.remove("0");
  EXPECT_EQ(inboxes.add(std::string(512, 'k')), std::nullopt);
}

TEST(ContextInboxes, DrainTakesEverythingThatWasMerged) {
  TraceContextInboxes inboxes;
  ASSERT_EQ(inboxes.add("c"), std::nullopt);
  // Failures add up and one incomplete batch marks the whole, while a batch without a key is
  // accepted. The drain then leaves an empty, complete inbox.
  inboxes.deliver("c", {.events = {slice("first")}, .failures = {DataLoss}, .complete = false});
  inboxes.deliver("c", {.events = {slice("second")}, .context_key = "c", .failures = {EndFailed}});
  inboxes.deliver("unknown", {.events = {slice("lost")}});

  EXPECT_EQ(inboxes.drain("c"), (TraceBatch{{slice("first"), slice("second")}, "c", {EndFailed, DataLoss}, false}));
  EXPECT_EQ(inboxes.drain("c"), TraceBatch{.context_key = "c"});
  EXPECT_EQ(inboxes.drain("unknown"), TraceBatch::failed(std::nullopt, ConcurrentCapture));
}

TEST(MergeTraceBatch, AnOverflowedInboxKeepsOnlyThatCode) {
  TraceBatch inbox{.events = std::vector<ProjectedTraceEvent>(511), .context_key = "c", .failures = {DataLoss}};
  merge_trace_batch(inbox, {.events = {slice("fits")}});
  EXPECT_EQ(inbox.events.size(), 512U);

  // Event 513 replaces everything, including the earlier DataLoss, and whatever comes later is
  // ignored.
  merge_trace_batch(inbox, {.events = {slice("too many")}});
  merge_trace_batch(inbox, {.events = {slice("later")}, .failures = {EndFailed}});
  EXPECT_EQ(inbox, TraceBatch::failed("c", InboxOverflow));
}

TEST(MergeTraceBatch, DataOfTwoContextsBelongsToNeither) {
  TraceBatch inbox{.context_key = "a"};
  merge_trace_batch(inbox, {.context_key = "b"});
  EXPECT_EQ(inbox, TraceBatch::failed(std::nullopt, MalformedEvent));
}

}  // namespace
}  // namespace galvertine::trace_broker
