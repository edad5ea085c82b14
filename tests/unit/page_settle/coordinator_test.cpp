/*
 * Feeds browser protocol events with made-up times into a settlement coordinator and checks what
 * it then reports: pending requests, document generation, reason codes, readiness, and whether an
 * event was activity or noise. Small builders turn a time and an id or two into an event, and
 * Context feeds them in order to a coordinator whose page is already attached. The later tests
 * step a QuietWait over the same Context one millisecond at a time, so their results follow from
 * the given times and not from a real clock. The attachment itself leaves the watermark at 1,
 * which the expected counts allow for.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "base/text.h"
#include "json/parse.h"
#include "page_settle/settlement_coordinator.h"
#include "page_settle/wait/quiet_rule.h"

namespace galvertine::page_settle {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Milliseconds from a zero that lies an hour into the clock, so a negative time such as -1000
// still falls after the clock's start.
base::Instant at(int ms) {
  return base::Instant(1h) + ms * 1ms;
}

// The defaults make the shortest form, a time and a method, an event of the main session with
// empty parameters.
struct Event {
  int ms;
  std::string method;
  std::string params = "{}";
  std::string session = "main";
};

// A context whose page attached a second before time zero.
struct Context : SettlementCoordinator {
  // The coordinator starts at the time of the attachment, so a 500 ms quiet window has long passed
  // at time zero. The drain has to come before the events: it also drops codes that no lasting
  // doubt holds, and a later one would empty what the tests read from codes().
  explicit Context(const std::vector<Event>& events = {}) : SettlementCoordinator(at(-1000)) {
    feed({-1000, "Target.attachedToTarget", R"({"type":"page"})"});
    drain_page_changes();
    for (const Event& event : events) feed(event);
  }

  // Answers whether the event counted as activity.
  bool feed(const Event& event) {
    // The whole mark is compared, generation as well as watermark. An event taken for noise leaves
    // it equal.
    const ActivityMark before = activity_mark();
    ingest_settlement_event(event.session, event.method, json::parse(event.params).value(), at(event.ms));
    return activity_mark() != before;
  }

  // Checks every millisecond, feeding the events as their times come.
  SettleOutcome wait(const QuietRule& rule, int start_ms, int bound_ms, const std::vector<Event>& events = {}) {
    // Built before the events of start_ms are fed, so the outcome's start watermark leaves them
    // out: an edit at 0 in a wait from 0 still gives a start of 1.
    QuietWait quiet(*this, rule, bound_ms * 1ms, at(start_ms));
    // The loop has no end of its own. It relies on the bound, at which the wait gives an outcome
    // even when requests are still pending.
    for (int ms = start_ms;; ++ms) {
      // Events of a millisecond go in before the check of that millisecond, so activity at 499 is
      // seen before a window could close at 500. An event timed before start_ms is not fed at all.
      for (const Event& event : events) {
        if (event.ms == ms) feed(event);
      }
      if (auto outcome = quiet.check(at(ms))) return *outcome;
    }
  }
};

Event network(int ms, std::string_view name, std::string_view id, std::string session = "main") {
  return {ms, fmt::format("Network.{}", name), fmt::format(R"({{"requestId":"{}"}})", id), session};
}

// The loader is named after the request: request "1" belongs to "loader-1". A navigated() event
// with that loader therefore makes the request one of the new document's own.
Event request(int ms, std::string_view id, std::string_view type = "Fetch", std::string session = "main") {
  return {ms, "Network.requestWillBeSent",
          fmt::format(R"({{"requestId":"{0}","type":"{1}","loaderId":"loader-{0}"}})", id, type), session};
}

// Transports carry an "identifier" where requests carry a "requestId". Both use "1" here, which
// lets a test show that closing the transport leaves request "1" alone.
Event transport(std::string_view name) {
  return {0, fmt::format("Network.webTransport{}", name), R"({"identifier":"1"})"};
}

// The frame has no parentId, which makes it the main frame.
Event navigated(int ms, std::string_view loader) {
  return {ms, "Page.frameNavigated", fmt::format(R"({{"frame":{{"id":"f","loaderId":"{}"}}}})", loader)};
}

Event text_edit(int ms, int node = 7, std::string session = "main") {
  return {ms, "DOM.characterDataModified", fmt::format(R"({{"nodeId":{}}})", node), session};
}

// Touches node 7, the default node of text_edit(), so that the two kinds of change can be mixed on
// one node.
Event restyle(int ms, bool motion = true) {
  return {ms, "DOM.attributeModified", fmt::format(R"({{"nodeId":7,"motionAttribute":{}}})", motion)};
}

// Takes the ids as JSON text, not as numbers, so a test can also pass an empty list or one with a
// wrong entry, such as ["x",3].
Event invalidate(int ms, std::string_view ids) {
  return {ms, "DOM.inlineStyleInvalidated", fmt::format(R"({{"nodeIds":{}}})", ids)};
}

// The node is JSON text as well: "4.0" stands in the event as written and is not accepted as a
// node id.
Event endless_animation(int id, std::string_view node = "42") {
  return {0, "Animation.animationStarted",
          fmt::format(R"({{"animation":{{"id":"{}","source":{{"infinite":true,"backendNodeId":{}}}}}}})", id, node)};
}

// One child of node 5 replaced by another, `count` times.
std::vector<Event> replacements(int count, int node_type, int period_ms) {
  // Round n removes node 10 + n and inserts 11 + n at the same time, so each removal after the
  // first takes out the node of the round before. Node 10 has no insertion.
  std::vector<Event> events;
  for (int n = 0; n < count; ++n) {
    events.push_back(
        {n * period_ms, "DOM.childNodeRemoved", fmt::format(R"({{"parentNodeId":5,"nodeId":{}}})", 10 + n)});
    events.push_back({n * period_ms, "DOM.childNodeInserted",
                      fmt::format(R"({{"parentNodeId":5,"nodeId":{},"nodeType":{}}})", 11 + n, node_type)});
  }
  return events;
}

// An entry is pending until it ends or, for streams, sockets and transports, until it is
// established. A plain request stays pending after its response because the body is still loading.
// A new document or the end of parsing drops requests of its own session, except those that belong
// to the current document: with "loader-1" committed, request "1" survives the end of parsing, but
// with "loader-2" committed it does not.
TEST(Coordinator, FollowsWhatIsInFlight) {
  const Event parsed{0, "DOM.documentUpdated"};
  const struct {
    const char* name;
    std::vector<Event> events;
    std::size_t pending;
  } cases[] = {
      {"a response does not end a request", {request(0, "1"), network(0, "responseReceived", "1")}, 1},
      {"finished and failed",
       {request(0, "1"), request(0, "2"), network(0, "loadingFinished", "1"), network(0, "loadingFailed", "2")},
       0},
      {"a redirect is the same request", {request(0, "1"), request(0, "1")}, 1},
      {"ids belong to their session", {request(0, "1"), network(0, "loadingFinished", "1", "worker")}, 1},
      {"a stream that has not begun", {request(0, "1", "EventSource")}, 1},
      {"a stream that has", {request(0, "1", "MEDIA"), network(0, "responseReceived", "1")}, 0},
      {"a socket before its handshake", {network(0, "webSocketCreated", "1")}, 1},
      {"a socket after it",
       {network(0, "webSocketCreated", "1"), network(0, "webSocketHandshakeResponseReceived", "1")},
       0},
      {"a socket that closed", {network(0, "webSocketCreated", "1"), network(0, "webSocketClosed", "1")}, 0},
      {"a transport beside a request", {transport("Created"), request(0, "1")}, 2},
      {"an established transport", {transport("Created"), transport("ConnectionEstablished")}, 0},
      {"closing a transport leaves the request", {transport("Created"), request(0, "1"), transport("Closed")}, 1},
      {"a new document forgets its session only",
       {request(0, "1"), request(0, "2", "Fetch", "main/worker"), request(0, "3", "Document")},
       2},
      {"the end of parsing keeps the document's own fetch",
       {navigated(0, "loader-1"), request(0, "1", "XHR"), parsed},
       1},
      {"but not that of the document before", {navigated(0, "loader-2"), request(0, "1"), parsed}, 0},
      {"nor a request that may end in another session", {request(0, "1", "Document"), parsed}, 0},
      {"a navigation ends that fetch", {navigated(0, "loader-1"), request(0, "1"), navigated(0, "next")}, 0},
  };
  for (const auto& [name, events, pending] : cases) {
    const Context context(events);
    EXPECT_EQ(context.count_pending_requests(), pending) << name;
    // Dropping entries at a document change is expected and must not leave doubt behind.
    EXPECT_TRUE(context.is_ready()) << name;
  }
}

// The generation rises once per loader of the page's main frame, whichever event names the loader
// first: a document request with "loader-1" and the commit of "loader-1" give 1, not 2. Frames
// with a parent and pages attached later do not move it. A DOM.documentUpdated with no navigation
// before it counts as a new document.
TEST(Coordinator, CountsMainDocuments) {
  const struct {
    const char* name;
    std::vector<Event> events;
    std::uint64_t generation;
  } cases[] = {
      {"request and commit of one loader", {request(0, "1", "Document"), navigated(0, "loader-1")}, 1},
      {"two loaders", {navigated(0, "a"), navigated(0, "b")}, 2},
      {"a child frame", {{0, "Page.frameNavigated", R"({"frame":{"parentId":"f","loaderId":"a"}})"}}, 0},
      {"a second page",
       {{0, "Target.attachedToTarget", R"({"targetInfo":{"type":"page"}})", "popup"},
        request(0, "1", "Document", "popup"),
        {0, "DOM.documentUpdated", "{}", "popup"}},
       0},
      {"a rewritten document", {{0, "DOM.documentUpdated"}}, 1},
  };
  for (const auto& [name, events, generation] : cases) {
    EXPECT_EQ(Context(events).activity_mark().generation, generation) << name;
  }
}

TEST(Coordinator, GivesEachEventItsCodesAndWeight) {
  // The counts are those of all activity, of what is not a DOM change, and of structural changes.
  const struct {
    // Each case starts with a fresh Context and feeds one event. Two codes can come with two
    // counts, as for a navigation, which adds 2 to all three numbers.
    Event event;
    std::string_view codes;
    std::array<std::uint64_t, 3> counts;
    // Input that can't be read, or that says something was missed, costs readiness: a request
    // event without its id, malformed trace events, lost trace data. A task of 50000 microseconds
    // is a busy period and one of 49999 is not. The stray 7 in the trace array is passed over
    // without a code.
    bool ready = true;
  } cases[] = {
      {{0, "Unknown.method"}, "", {0, 0, 0}},
      {{0, "DOM.setChildNodes"}, "page.dom-changed", {1, 0, 1}},
      {{0, "Page.frameDetached"}, "page.dom-changed", {1, 1, 1}},
      {{0, "Page.lifecycleEvent"}, "page.lifecycle", {1, 1, 0}},
      {navigated(0, "a"), "page.document-generation page.navigation", {2, 2, 2}},
      {{0, "CSS.fontsUpdated"}, "page.cssom-changed", {1, 1, 1}},
      {{0, "Animation.animationCreated"}, "page.animation-observed", {0, 0, 0}},
      {endless_animation(1, "4.0"), "page.animation-localization-unavailable page.animation-observed", {1, 1, 0}},
      {network(0, "responseReceived", "1"), "", {0, 0, 0}},
      {{0, "Network.requestWillBeSent", R"({"identifier":"1"})"}, "network.request-id-missing", {1, 1, 0}, false},
      {{0, "Network.loadingFinished"}, "network.loading-finished network.request-id-missing", {2, 2, 0}, false},
      {{0, "Tracing.traceEvents", R"([{"name":"RunTask","dur":49999},7,{"name":"TimerFire"}])"},
       "runtime.timer-fired",
       {0, 0, 0}},
      {{0, "Tracing.dataCollected", R"({"value":[{"name":"RunTask","dur":50000}]})"}, "runtime.busy-period", {1, 1, 0}},
      {{0, "Tracing.traceEvents", R"({"events":3})"}, "trace.events-malformed", {1, 1, 0}, false},
      {{0, "Tracing.dataLossOccurred"}, "trace.coverage-lost", {1, 1, 0}, false},
      {{0, "Performance.longTaskApproximation"},
       "runtime.busy-period runtime.long-task-coverage-approximate",
       {2, 2, 0},
       false},
      {{0, "Target.attachedToTarget", R"({"type":"iframe"})", "frame"},
       "boundary.oopif-coverage-unknown target.attached",
       {1, 1, 1},
       false},
  };
  for (const auto& [event, codes, counts, ready] : cases) {
    // Several cases share a method, so the parameters are part of the trace.
    SCOPED_TRACE(event.method + event.params);
    const Context context({event});
    EXPECT_THAT(context.codes(), ElementsAreArray(base::split_whitespace(codes)));
    // The page's own attachment counted once in each.
    EXPECT_THAT(counts, ElementsAre(context.activity_mark().watermark - 1,
                                    context.read_page_settle_summary().non_dom_watermark - 1,
                                    context.read_boundary_counters().structural_changes - 1));
    EXPECT_EQ(context.is_ready(), ready);
  }
}

// Three lifetimes are told apart here. Doubt from a page change outlives a navigation and ends
// with a drain; a failed DOM refresh outlives a drain and ends with a new document; a settle
// signal outlives both.
TEST(Coordinator, EachKindOfDoubtLastsItsOwnTime) {
  Context context;
  context.record_page_change("a.change");
  context.feed(navigated(0, "a"));
  EXPECT_FALSE(context.is_ready());
  context.drain_page_changes();
  EXPECT_TRUE(context.is_ready());

  context.record_dom_refresh_failed();
  context.drain_page_changes();
  EXPECT_THAT(context.codes(), ElementsAre("cdp.dom-tree-refresh-failed"));
  context.feed(navigated(0, "b"));
  EXPECT_TRUE(context.is_ready());

  context.record_settle_signal("a.signal");
  context.feed(navigated(0, "c"));
  context.drain_page_changes();
  EXPECT_FALSE(context.is_ready());
  EXPECT_THAT(context.codes(), ElementsAre("a.signal"));
}

// Sessions form a path with "/" between the parts. Detaching "A" reaches "A/B" but not "AB", whose
// name merely begins with the same letter, so the request there stays pending.
TEST(Coordinator, ADetachTakesChildSessionsAlong) {
  Context context({{0, "Target.attachedToTarget", R"({"type":"iframe"})", "A/B"}, request(0, "1", "Fetch", "AB")});
  context.record_target_detached("A");
  // The attached iframe had left coverage in doubt, and that doubt goes with its session.
  EXPECT_TRUE(context.is_ready());
  EXPECT_EQ(context.count_pending_requests(), 1U);

  context.feed(request(0, "2", "Fetch", "AB/C"));
  context.record_target_detached("AB");
  EXPECT_EQ(context.count_pending_requests(), 0U);
  EXPECT_THAT(context.codes(), Contains("target.detach-with-pending-activity"));

  // Once the main session is gone, the next page to attach takes its place. Its document counts,
  // where that of a second page beside a live main one would not.
  context.record_target_detached("main");
  context.feed({0, "Target.attachedToTarget", R"({"type":"page"})", "next"});
  context.feed({0, "DOM.documentUpdated", "{}", "next"});
  EXPECT_EQ(context.activity_mark().generation, 1U);
}

// An established entry is no longer pending but still takes a slot. With the table full of
// requests, that is the slot to give up, since nothing is lost from the count.
TEST(Coordinator, AFullLedgerEvictsAnEstablishedEntryBeforeItLosesCount) {
  Context context({transport("ConnectionEstablished")});
  for (std::size_t id = 0; id < kMaxTableEntries; ++id) context.feed(request(0, std::to_string(id)));
  EXPECT_EQ(context.count_pending_requests(), kMaxTableEntries);
  EXPECT_THAT(context.codes(), Contains("network.established-entry-evicted"));
  // Neither event needs a new slot for something pending: the transport is already established,
  // and request "0" is already listed. A full table alone is therefore no reason for doubt.
  context.feed(transport("ConnectionEstablished"));
  context.feed(request(0, "0"));
  EXPECT_TRUE(context.is_ready());

  // This request has no slot, so the count can't be trusted any more. The navigation clears the
  // listed requests, but the code stays and the count reads 1 instead of 0, which keeps the ledger
  // from passing as empty.
  context.feed(request(0, "one too many"));
  context.feed(navigated(0, "a"));
  EXPECT_THAT(context.codes(), Contains("network.ledger-saturated"));
  EXPECT_EQ(context.count_pending_requests(), 1U);
}

// Repeated changes to one node turn into noise from the fourth on, if they follow closely. In the
// first case the edits at 1500 and 2000 have their third predecessor exactly 1500 ms back and are
// noise; the one at 2501 comes 501 ms after the last and 1501 ms after the third, and counts
// again.
TEST(Coordinator, TellsNoiseFromActivity) {
  // One letter an event: activity, or noise.
  const struct {
    // Nodes and kinds of change are counted apart, so an edit of node 8 doesn't disturb the count
    // for node 7. Motion attributes and invalidated inline styles share one count. A list of nodes
    // is noise only if each of its nodes is: [3,4] counts while 4 is still new, and so does an
    // empty list.
    std::vector<Event> events;
    std::string_view verdicts;
  } cases[] = {
      {{text_edit(0), text_edit(500), text_edit(1000), text_edit(1500), text_edit(2000), text_edit(2501)}, "AAAnnA"},
      {{text_edit(0), text_edit(1), text_edit(2), text_edit(3, 8), restyle(4), text_edit(5)}, "AAAAAn"},
      {std::vector(4, text_edit(0, 7, "frame")), "AAAA"},
      {{text_edit(0), text_edit(1), text_edit(2), navigated(3, "a"), text_edit(4)}, "AAAAA"},
      {{restyle(0), restyle(1), invalidate(2, "[7]"), restyle(3), restyle(4, false)}, "AAAnA"},
      {{invalidate(0, R"(["x",3])"), invalidate(1, "[4,3]"), invalidate(2, "[3]"), invalidate(3, "[3]"),
        invalidate(4, "[3,4]"), invalidate(5, "[]")},
       "AAAnAA"},
      // The first child's type is unknown, as its insertion was not seen.
      {replacements(6, 3, 100), "AAAAAAAAAnnn"},
      {replacements(6, 3, 600), "AAAAAAAAAAAA"},
      {replacements(6, 1, 100), "AAAAAAAAAAAA"},
  };
  for (const auto& [events, expected] : cases) {
    Context context;
    std::string verdicts;
    // Events are fed one by one on a single Context, as each verdict depends on those before it.
    // Of six quick text replacements the last three events are noise: the insertion of the fifth
    // round and both events of the sixth.
    for (const Event& event : events) verdicts += context.feed(event) ? 'A' : 'n';
    EXPECT_EQ(verdicts, expected) << events.front().method;
  }
}

// Nodes 1 and 2 both have three edits, so a fourth would be noise for either. Node 1 was last
// edited at 2 and node 2 at 1, which makes node 2 the stalest.
TEST(Coordinator, ForgetsTheStalestNodeWhenTooManyChange) {
  Context context(
      {text_edit(0, 1), text_edit(0, 1), text_edit(0, 2), text_edit(0, 2), text_edit(1, 2), text_edit(2, 1)});
  // Adds kMaxTableEntries - 1 nodes to the two there, one more than fit. Their ids start at 101
  // and so can't meet 1 or 2.
  for (std::size_t node = 1; node < kMaxTableEntries; ++node) context.feed(text_edit(3, 100 + node));
  EXPECT_EQ(context.largest_table_size(), kMaxTableEntries);
  EXPECT_FALSE(context.feed(text_edit(4, 1)));
  // Node 2 has lost its history, so its fourth edit counts as a first.
  EXPECT_TRUE(context.feed(text_edit(4, 2)));
}

// Of three started animations only node 42 is listed: node 43 moves in another session, and node
// 44's animation isn't marked infinite.
TEST(Coordinator, RegistersEndlessAnimationsOfTheMainSession) {
  Event in_frame = endless_animation(2, "43");
  in_frame.session = "frame";
  Context context({endless_animation(1),
                   in_frame,
                   {0, "Animation.animationStarted", R"({"animation":{"id":"3","source":{"backendNodeId":44}}})"}});
  EXPECT_THAT(context.animated_nodes(), ElementsAre(42));
  context.feed({0, "Animation.animationCanceled", R"({"id":"1"})"});
  EXPECT_THAT(context.animated_nodes(), IsEmpty());
  // Three starts and one cancellation make 4, though two of the starts registered no node.
  EXPECT_EQ(context.animation_epoch(), 4U);

  for (std::size_t id = 1; id < kMaxTableEntries; ++id) context.feed(endless_animation(id));
  EXPECT_TRUE(context.is_ready());
  // One animation more than the registry can take is not dropped silently but puts readiness in
  // doubt. A new document empties the registry and lifts that doubt with it.
  context.feed(endless_animation(0));
  EXPECT_THAT(context.codes(), Contains("animation.registry-saturated"));
  context.feed({0, "DOM.documentUpdated"});
  EXPECT_THAT(context.animated_nodes(), IsEmpty());
  EXPECT_TRUE(context.is_ready());
}

constexpr QuietRule kScrollStep{.quiet_window = 500ms};
// Names no hold of its own, yet still waits for one that the context already keeps.
constexpr QuietRule kClosing{.quiet_window = 500ms, .authoritative = true};
constexpr QuietRule kFirstClosing{.quiet_window = 500ms, .confirmation_hold = 2s, .authoritative = true};

// A wait ends when the page has been quiet for the window and nothing is pending, or else at its
// bound. An edit at 499 moves the end to 999; a request that ends at 2000 moves it to 2500. An
// authoritative rule also waits out its hold, which a new document at 1900 restarts, giving 3900.
// New doubt restarts it just once: data lost at 1000 gives 3000, and the second loss at 2000
// doesn't move that.
TEST(QuietRule, DecidesWhenAndHowAWaitEnds) {
  using enum SettleStatus;
  const struct {
    const char* name;
    QuietRule rule;
    std::vector<Event> events;
    std::uint64_t waited_ms;
    SettleStatus status;
  } cases[] = {
      {"already quiet", kScrollStep, {}, 0, Stable},
      {"activity restarts the window", kScrollStep, {text_edit(0), text_edit(499)}, 999, Stable},
      {"noise does not", kScrollStep, {text_edit(0), text_edit(100), text_edit(200), text_edit(600)}, 700, Stable},
      {"a slow request", kScrollStep, {request(0, "1"), network(2000, "loadingFinished", "1")}, 2500, Stable},
      {"an endless request", kScrollStep, {request(0, "1")}, 5000, MaximumWait},
      {"doubt waits for quiet too", kScrollStep, {{0, "Tracing.dataLossOccurred"}}, 500, CoverageUnknown},
      {"a minimum", {.quiet_window = 500ms, .minimum_elapsed = 800ms}, {}, 800, Stable},
      {"a hold", kFirstClosing, {}, 2000, Stable},
      {"a new document restarts the hold", kFirstClosing, {navigated(1900, "a")}, 3900, Stable},
      {"so does new doubt, once",
       kFirstClosing,
       {{1000, "Tracing.dataLossOccurred"}, {2000, "Tracing.dataLossOccurred"}},
       3000,
       CoverageUnknown},
      {"a scroll step ignores the hold", {.quiet_window = 500ms, .confirmation_hold = 2s}, {}, 0, Stable},
  };
  for (const auto& [name, rule, events, waited_ms, status] : cases) {
    SCOPED_TRACE(name);
    Context context;
    const SettleOutcome outcome = context.wait(rule, 0, 5000, events);
    EXPECT_EQ(outcome.waited_ms, waited_ms);
    EXPECT_EQ(outcome.status, status);
    EXPECT_EQ(outcome.coverage_known, status != CoverageUnknown);
    // The 1 is the page's attachment. Events at time zero come after the wait has begun and show
    // up in the end watermark instead.
    EXPECT_EQ(outcome.start_watermark, 1U);
    EXPECT_EQ(outcome.end_watermark, context.activity_mark().watermark);
    // Ending at the bound or in doubt must not leave a snapshot that a later caller could take for
    // a settled page.
    EXPECT_EQ(context.settled_snapshot().has_value(), status == Stable);
  }
}

// The hold runs from the baseline at -500, so 2000 ms end at 1500. The second wait finds it
// passed. After the navigation kClosing waits 2000 ms, not its 500 ms window, because the hold is
// kept by the context and each new document has to pass it.
TEST(QuietRule, EachDocumentPassesTheHoldOnce) {
  Context context;
  context.confirmation_hold().mark_baseline(at(-500));
  EXPECT_EQ(context.wait(kFirstClosing, 0, 5000).waited_ms, 1500U);
  EXPECT_EQ(context.wait(kFirstClosing, 1500, 5000).waited_ms, 0U);
  context.feed(navigated(3000, "a"));
  EXPECT_EQ(context.wait(kClosing, 3000, 5000).waited_ms, 2000U);
}

TEST(QuietRule, TheSettledSnapshotLastsUntilSomethingHappens) {
  Context context;
  // Gives the status of one moment and, unlike a wait, stores no snapshot.
  EXPECT_EQ(check_quiet(context, kScrollStep, at(0)).status, SettleStatus::Stable);
  EXPECT_EQ(context.settled_snapshot(), std::nullopt) << "a single look proves nothing";
  context.wait(kScrollStep, 0, 1);
  // An event that isn't activity leaves the mark unmoved, so the snapshot still matches it.
  context.feed({0, "Boundary.animationNoise"});
  EXPECT_EQ(context.settled_snapshot(), context.activity_mark());
  context.feed(text_edit(0));
  EXPECT_EQ(context.settled_snapshot(), std::nullopt);
}

// The first wait hits its bound at 300 with the request open. In the second the navigation ends
// that request, and the page is stable 500 ms later, which gives 800 in all. The start comes from
// the first wait, the end from the second, and MaximumWait outweighs Stable.
TEST(QuietRule, MergingKeepsTheStartAndTheWorseStatus) {
  Context context({request(0, "1")});
  SettleOutcome outcome = context.wait(kScrollStep, 0, 300);
  merge_settle_outcome(outcome, context.wait(kScrollStep, 300, 900, {navigated(300, "a")}));
  EXPECT_EQ(outcome, (SettleOutcome{
                         .start_generation = 0,
                         .end_generation = 1,
                         .start_watermark = 2,
                         .end_watermark = 4,
                         .observed_signals = {"network.request-started", "page.document-generation", "page.navigation"},
                         .waited_ms = 800,
                         .coverage_known = true,
                         .status = SettleStatus::MaximumWait}));
}

}  // namespace
}  // namespace galvertine::page_settle
