/*
 * Drives the probe's wait for a page to come to rest against an SDK with scripted answers, and
 * checks the status, the observed codes, the time spent and the requests sent. A test usually
 * scripts answers or page events, calls settle and reads the outcome; one test calls the
 * comparison of two captures directly. Pictures and deadlines belong to a capture window, which
 * lasts over several waits until finish_capture_cleanup ends it, so rounds that must not see each
 * other's pictures call that in between. Time stands still while code runs, which is why durations
 * are compared exactly.
 */
#include "json/writer.h"
#include "page_settle/boundary/capture_comparison.h"
#include "page_settle/digest/listeners.h"
#include "page_settle/probe_test.h"
#include "support/log_capture.h"

namespace galvertine::page_settle {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAreArray;
using enum SettleStatus;

using SettleWaitTest = ProbeTest;

// The page is pictured twice with no time between, so the wait costs 0 ms. The test fixes the
// whole traffic of both pictures, and a new request in a picture has to be added to the list here.
TEST_F(SettleWaitTest, AQuietPageSettlesOnceTwoPicturesAgree) {
  const SettleOutcome outcome = settle(kScrollStep);
  EXPECT_EQ(outcome.status, Stable);
  EXPECT_EQ(outcome.waited_ms, 0U);
  EXPECT_TRUE(coordinator->settled_snapshot());

  // The requests of the first picture in their order. The remote objects are given back before the
  // picture goes on, and the context and session go back last, in one release.
  std::vector<std::string> expected = {"context",
                                       "newCDPSession",
                                       "DOM.enable",
                                       "Accessibility.enable",
                                       "Performance.enable",
                                       "Runtime.evaluate",
                                       "Runtime.evaluate",
                                       "DOMDebugger.getEventListeners",
                                       "DOMDebugger.getEventListeners",
                                       "Runtime.releaseObject",
                                       "Runtime.releaseObject",
                                       "DOMSnapshot.captureSnapshot",
                                       "Runtime.evaluate",
                                       "DOM.describeNode",
                                       "Runtime.releaseObject",
                                       "Accessibility.getFullAXTree",
                                       "Performance.getMetrics",
                                       "bridge/release"};
  // The second picture repeats the first without the accessibility tree, so 18 names grow to 35.
  // The loop runs over a copy because push_back may move the elements of the vector that it would
  // otherwise be walking.
  for (std::string name : std::vector(expected)) {
    if (name != "Accessibility.getFullAXTree") expected.push_back(name);
  }
  EXPECT_THAT(sdk.names(), ElementsAreArray(expected));
  // References are numbered in the order lent, context0, session1, context2, session3. Each
  // session goes back before the context that it was opened on.
  EXPECT_THAT(sdk.released(), ElementsAre("session1", "context0", "session3", "context2"));
  // The second picture opens a context and a session of its own; it must not go on with those that
  // the first gave back.
  EXPECT_EQ(sdk.last("newCDPSession").target, "context2");
  EXPECT_EQ(sdk.last("Performance.getMetrics").target, "session3");
  EXPECT_EQ(json::to_string(sdk.last("DOMDebugger.getEventListeners").cdp_params().copy()),
            R"({"depth":-1,"objectId":"window","pierce":true})");
  EXPECT_EQ(json::to_string(sdk.last("DOMSnapshot.captureSnapshot").cdp_params().copy()),
            R"({"computedStyles":["cursor","display","opacity","visibility","pointer-events","touch-action","filter",)"
            R"("content-visibility","width","height","user-select","position","overflow-x","overflow-y","z-index",)"
            R"("transform"],"includeDOMRects":true,"includePaintOrder":true})");
}

// Only waiting counts in waited_ms. The first picture takes 30 ms of the 2030 ms, which leaves
// 2000 ms until the response ends, and 500 ms of quiet after it make 2500. The three pictures add
// up to 90 ms in probe_elapsed_ms.
TEST_F(SettleWaitTest, ALateResponseIsWaitedForAndPicturingIsTimedApart) {
  sdk.on("Performance.enable", SdkAnswer().after(30ms));
  network_event("requestWillBeSent");
  auto wait = start(probe->settle_action_boundary(kScrollStep));
  advance(2030ms);
  network_event("loadingFinished");
  run(wait.join());
  EXPECT_EQ(wait.result()->status, Stable);
  EXPECT_EQ(wait.result()->waited_ms, 2500U);
  EXPECT_EQ(wait.result()->probe_elapsed_ms, 30 * pictures());
  EXPECT_EQ(pictures(), 3U) << "a wait that saw activity is not the last";
}

// While the request is open no second picture is taken, so the wait runs to whichever limit comes
// first: its own bound of 10 s, the request's deadline, or that of the window.
TEST_F(SettleWaitTest, ARequestThatNeverEndsCostsTheBoundOrTheDeadline) {
  network_event("requestWillBeSent");
  admit(CapturePurpose::Observation);
  const SettleOutcome outcome = settle(kScrollStep);
  EXPECT_EQ(elapsed(), 10s);
  EXPECT_EQ(outcome.status, CoverageUnknown);
  EXPECT_THAT(outcome.observed_signals, Contains("boundary.convergence-budget-exhausted"));
  EXPECT_EQ(pictures(), 1U);

  SettleRequest hurried = kScrollStep;
  hurried.deadline_epoch_ms = base::unix_millis() + 1234;
  EXPECT_EQ(settle(hurried).waited_ms, 1234U);
  // The window was admitted with 15 s. The two waits before used 10 s and 1.234 s, so this one
  // ends after 3.766 s although its bound would allow 10 s.
  settle(kScrollStep);
  EXPECT_EQ(elapsed(), 15s) << "the window's deadline";
}

TEST_F(SettleWaitTest, APictureThatCannotBeFinishedBeforeTheEndIsNotBegun) {
  // Each picture takes six seconds, as a large page's does with a slow SDK.
  sdk.on("Performance.enable", SdkAnswer().after(6s));
  // With 13 s left two pictures of 6 s fit. With 9 s left only 3 s remain after the first, less
  // than the 6 s it took, so the wait ends there at 6 s and does not sit out the rest.
  for (const auto [time_left, expected_pictures] : {std::pair{13s, 2U}, std::pair{9s, 1U}}) {
    SCOPED_TRACE(time_left.count());
    // Ends the window of the round before. Its last picture would otherwise serve as the earlier
    // one here and change the number of pictures needed.
    probe->finish_capture_cleanup();
    admit(CapturePurpose::Observation);
    const std::size_t before = pictures();
    const base::Instant start = base::now();
    SettleRequest request = kScrollStep;
    request.deadline_epoch_ms = base::unix_millis() + base::to_millis(time_left);
    const SettleOutcome outcome = settle(request);
    EXPECT_EQ(pictures() - before, expected_pictures);
    EXPECT_EQ(base::elapsed_since(start), expected_pictures * 6s);
    EXPECT_EQ(outcome.status, expected_pictures == 2 ? Stable : CoverageUnknown);
  }
}

TEST_F(SettleWaitTest, APictureThatReusesTheKeptTreeIsNotRefusedOnTheTimeOfOneThatAskedForIt) {
  // On a large page the accessibility tree is most of a picture, and the second picture of a quiet page reuses it.
  sdk.on("Accessibility.getFullAXTree",
         [this](const SdkRequest&) { return SdkAnswer(recorded(page)["accessibility"].copy()).after(6s); });
  // The first picture spends 6 of the 8 s, all of it on the tree. Judged by those 6 s, a second
  // picture would not fit in the 2 s left; without the time of the tree it does, and it costs
  // nothing.
  admit(CapturePurpose::Observation);
  SettleRequest request = kScrollStep;
  request.deadline_epoch_ms = base::unix_millis() + 8000;
  const base::Instant start = base::now();
  const SettleOutcome outcome = settle(request);
  EXPECT_EQ(outcome.status, Stable);
  EXPECT_EQ(pictures(), 2U);
  EXPECT_EQ(sdk.count("Accessibility.getFullAXTree"), 1U);
  EXPECT_EQ(base::elapsed_since(start), 6s);
}

// There is no time in two ways: a bound of zero, and a deadline of 1 ms after the epoch, long
// past, in spite of a bound of 10 s. Either is noticed before the first request to the SDK, and no
// capture window is left open.
TEST_F(SettleWaitTest, WithNoTimeItAnswersAtOnce) {
  for (const SettleRequest& request :
       {SettleRequest{.wait_bound_ms = 0}, SettleRequest{.deadline_epoch_ms = 1, .wait_bound_ms = 10'000}}) {
    const SettleOutcome outcome = settle(request);
    EXPECT_EQ(outcome.status, CoverageUnknown);
    EXPECT_THAT(outcome.observed_signals, ElementsAre("boundary.probe-budget-exhausted"));
  }
  EXPECT_THAT(sdk.names(), IsEmpty());
  EXPECT_EQ(probe->capture_deadline(), std::nullopt);
}

// The page changes just before the second picture, so that picture differs from the first and a
// third has to agree with it after 500 ms of quiet. No event announces the change; only the
// comparison of pictures can find it. The codes are compared in order.
TEST_F(SettleWaitTest, AChangeThatNoEventReportedExtendsTheWait) {
  const struct {
    const char* step;
    std::vector<std::string> codes;
    // Most rows keep this 500. The clock row has 0 because its change does not count, and typing
    // takes 1000 because two pictures in a row report a change.
    std::uint64_t waited_ms = 500;
  } changes[] = {
      {"clock ticks", {}, 0},
      {"spinner fades", {"page.animation-changed"}},
      {"text edited", {"page.property-changed"}},
      {"state toggled", {"page.property-changed"}},
      // A changed tree starts a new animation epoch, which the picture after it reports in its turn.
      {"value typed", {"page.dom-changed", "page.property-changed", "page.animation-changed"}, 1000},
      {"style sheet adopted", {"page.cssom-changed"}},
      {"box moved", {"page.cssom-changed"}},
      {"listener added", {"page.listener-registry-changed"}},
      {"scrolled", {"page.cssom-changed"}},
  };
  for (const auto& [step, codes, waited_ms] : changes) {
    SCOPED_TRACE(step);
    change_page_before_picture(2, step);
    const SettleOutcome outcome = settle(kScrollStep);
    EXPECT_EQ(outcome.status, Stable);
    EXPECT_EQ(outcome.observed_signals, codes);
    EXPECT_EQ(outcome.waited_ms, waited_ms);
    // The next row has to begin with a first picture of its own, not be compared with the last one
    // of this row.
    probe->finish_capture_cleanup();
  }
}

// A scroll between two waits of one window adds no code, whereas a scroll in the middle of a wait
// counts as a style change, as the table of the test before shows. The second wait compares its
// one picture with the last of the first wait, hence three in all. A changed tree is still
// reported by the closing wait.
TEST_F(SettleWaitTest, TheScansOwnScrollingIsNoChange) {
  page = "listener added";
  settle(kScrollStep);
  page = "scrolled";
  EXPECT_THAT(settle(kScrollStep).observed_signals, IsEmpty());
  EXPECT_EQ(pictures(), 3U);

  page = "element added";
  const SettleOutcome closing = settle(kClosing);
  EXPECT_EQ(closing.status, Stable);
  EXPECT_THAT(closing.observed_signals, Contains("page.dom-changed"));
}

// Two pages that differ only in an animation are shown in turn. After 500 ms that difference is
// set down as noise and the wait ends Stable. With a text change in the turn no two pictures
// agree, and the wait uses up its 10 s.
TEST_F(SettleWaitTest, AnEndlessDecorationBecomesNoiseButEndlessChangeDoesNot) {
  std::array<std::string, 2> frames = {"clock ticks", "spinner fades"};
  // The context is the first request of a picture, so the page is exchanged before anything of it
  // is read. Returning nullopt leaves the answer to the usual handler.
  sdk.on("context", [&](const SdkRequest&) -> std::optional<SdkAnswer> {
    page = frames[pictures() % 2];
    return std::nullopt;
  });
  const SettleOutcome spinning = settle(kScrollStep);
  EXPECT_EQ(spinning.status, Stable);
  EXPECT_EQ(spinning.waited_ms, 500U);
  EXPECT_THAT(spinning.observed_signals, ElementsAre("page.animation-changed", "page.animation-noise"));

  probe->finish_capture_cleanup();
  frames[0] = "text edited";
  const SettleOutcome changing = settle(kScrollStep);
  EXPECT_EQ(changing.status, CoverageUnknown);
  EXPECT_EQ(changing.waited_ms, 10'000U);
}

// True means that the difference still counts as a change. State {7} is on probation from 0 ms,
// counts at 499 and no longer at 500. A different state at 600 starts a new 500 ms, so it counts
// at 1000, and yet another state counts at 2000 however late it comes.
TEST(CaptureComparison, OtherAnimationsStartTheProbationAgain) {
  SettlementCoordinator coordinator;
  CaptureComparison comparison;
  ProbeCapture previous;
  const auto changed_at = [&](base::Duration time, AnimationState animation) {
    ProbeCapture next = previous;
    next.animation = animation;
    // The digest differs from the one before on every call, so the animation state and the time
    // alone decide the result. A changed digest with an empty state does not count.
    ++next.animation_digest[0];
    // The exchange hands over the old picture and stores a copy of the new one. It leaves next as
    // it was, so the order in which the arguments are evaluated does not matter.
    return comparison.note_host_boundary(coordinator, std::exchange(previous, next), BaselineAge::Fresh, next,
                                         base::Instant(time));
  };
  EXPECT_FALSE(changed_at(0ms, {}));
  EXPECT_TRUE(changed_at(0ms, {{7}}));
  EXPECT_TRUE(changed_at(499ms, {{7}}));
  EXPECT_FALSE(changed_at(500ms, {{7}}));
  EXPECT_TRUE(changed_at(600ms, {{7}, 1}));
  EXPECT_TRUE(changed_at(1000ms, {{7}, 1}));
  EXPECT_TRUE(changed_at(2000ms, {{}, 1}));
}

// A closing wait compares with an earlier picture of its window. Without one it gives that single
// code at once and does not take its own first picture for a confirmation. The waits before the
// last one take no time, so the 8 s are all spent on its hold.
TEST_F(SettleWaitTest, TheClosingWaitNeedsAnEarlierPictureAndHoldsTheDocument) {
  const SettleOutcome blind = settle(kClosing);
  EXPECT_EQ(blind.status, CoverageUnknown);
  EXPECT_THAT(blind.observed_signals, ElementsAre("boundary.capture-baseline-missing"));
  probe->finish_capture_cleanup();

  settle(kScrollStep);
  SettleRequest first_closing = kClosing;
  first_closing.confirmation_hold_ms = 8000;
  EXPECT_EQ(settle(first_closing).status, Stable);
  EXPECT_EQ(elapsed(), 8s) << "counted from the first window";
}

// A second action keeps the deadline that it finds: admitted at 0 s with 15 s, the window is
// already over at 20 s. An observation sets the deadline anew, and that works both ways, as the
// final 3 s show by shortening it.
TEST_F(SettleWaitTest, AnObservationRenewsTheDeadlineOfTheWindowThatItInherits) {
  EXPECT_EQ(admit(CapturePurpose::Action), TraceAdmission::Admitted);
  advance(20s);
  EXPECT_EQ(admit(CapturePurpose::Action), TraceAdmission::Admitted);
  EXPECT_TRUE(base::has_passed(probe->capture_deadline()));

  EXPECT_EQ(admit(CapturePurpose::Observation), TraceAdmission::Admitted);
  EXPECT_EQ(probe->capture_deadline(), base::from_now(15s));
  EXPECT_EQ(settle(kScrollStep).status, Stable);
  admit(CapturePurpose::Observation, 3s);
  EXPECT_EQ(probe->capture_deadline(), base::from_now(3s));
}

TEST_F(SettleWaitTest, TheAccessibilityTreeIsAskedForAgainWhenItMayHaveChanged) {
  // The history is cleared first, so the count is that of this one wait.
  const auto trees_asked_for = [&] {
    sdk.clear_history();
    settle(kScrollStep);
    return sdk.count("Accessibility.getFullAXTree");
  };
  ASSERT_EQ(trees_asked_for(), 1U);
  EXPECT_EQ(trees_asked_for(), 0U);
  coordinator->ingest_settlement_event("main", "CSS.fontsUpdated", json::Object());
  EXPECT_EQ(trees_asked_for(), 1U);
  // With an iframe as the focused node the tree is asked for in each wait, also in the second,
  // where nothing has changed since the first.
  sdk.on("DOM.describeNode", SdkAnswer::parsed(R"({"node":{"backendNodeId":9,"nodeName":"iframe"}})"));
  EXPECT_EQ(trees_asked_for(), 1U);
  EXPECT_EQ(trees_asked_for(), 1U);
}

// Each answer is queued for one request, so it hits the first picture of the wait, and the code
// names the part that failed. Whatever had been lent by then must come back, also after a failed
// release of a remote object or a command that never answers.
TEST_F(SettleWaitTest, EachFailureOfAPictureHasItsCodeAndLeavesNoReference) {
  // The listener is well formed, so the row that repeats it fails by number alone: the first
  // object fills kMaxListeners exactly and the listener of the window goes beyond it.
  const json::Object listener{{"type", "a"}, {"useCapture", false}, {"passive", false}, {"once", false}};
  const struct {
    const char* request;
    SdkAnswer answer;
    const char* code;
  } cases[] = {
      {"context", "not a reference", "open-failed"},
      {"newCDPSession", refusal(), "open-failed"},
      {"Accessibility.enable", refusal(), "open-failed"},
      {"Runtime.evaluate", json::Object(), "capture-failed.listener"},
      {"DOMDebugger.getEventListeners", refusal(), "capture-failed.listener"},
      {"DOMDebugger.getEventListeners", json::Object(), "capture-failed.listener"},
      // The window has one more.
      {"DOMDebugger.getEventListeners", json::Object{{"listeners", json::Array(kMaxListeners, listener)}},
       "capture-failed.listener"},
      {"Runtime.releaseObject", refusal(), "capture-failed.listener"},
      {"DOMSnapshot.captureSnapshot", SdkAnswer::hold(), "capture-failed.dom-snapshot-command"},
      {"DOMSnapshot.captureSnapshot", json::Object(), "capture-failed.dom-snapshot-projection.snapshot-envelope"},
      {"DOM.describeNode", SdkAnswer::parsed(R"({"node":{"backendNodeId":0,"nodeName":"A"}})"), "capture-failed.focus"},
      {"Accessibility.getFullAXTree", refusal(), "capture-failed.accessibility-command"},
      {"Accessibility.getFullAXTree", json::Object(), "capture-failed.accessibility-projection"},
      {"Performance.getMetrics", refusal(), "capture-failed.performance-command"},
      {"Performance.getMetrics", SdkAnswer::parsed(R"({"metrics":[{"name":"TaskDuration","value":-1}]})"),
       "capture-failed.performance-projection"},
  };
  for (const auto& [request, answer, code] : cases) {
    SCOPED_TRACE(request);
    sdk.once(request, answer);
    const SettleOutcome outcome = settle(kScrollStep);
    EXPECT_EQ(outcome.status, CoverageUnknown);
    EXPECT_THAT(outcome.observed_signals, Contains(fmt::format("boundary.probe-{}", code)));
    probe->finish_capture_cleanup();
    // Cleanup gives the references back in tasks of its own, which have to finish before the two
    // lists are compared. Both lists grow over all rows, so a reference lost in an early row fails
    // each row after it.
    run_until_idle();
    EXPECT_THAT(sdk.released(), UnorderedElementsAreArray(lent));
  }
  EXPECT_EQ(settle(kScrollStep).status, Stable) << "a failed picture spoils its own window only";
}

TEST_F(SettleWaitTest, ATreeAskedForBesideTheSnapshotsProjectionLeavesTheFirstFailureItsCode) {
  // With no kept tree the tree is asked for while the snapshot is projected; a failure of either is the projection's
  // to report first, as when the tree is asked for after it.
  sdk.once("DOMSnapshot.captureSnapshot", json::Object());
  sdk.once("Accessibility.getFullAXTree", refusal());
  const SettleOutcome outcome = settle(kScrollStep);
  EXPECT_EQ(outcome.status, CoverageUnknown);
  EXPECT_THAT(outcome.observed_signals,
              Contains("boundary.probe-capture-failed.dom-snapshot-projection.snapshot-envelope"));
  EXPECT_THAT(outcome.observed_signals, Not(Contains("boundary.probe-capture-failed.accessibility-command")));
  probe->finish_capture_cleanup();
  run_until_idle();
  EXPECT_THAT(sdk.released(), UnorderedElementsAreArray(lent));

  // Now the tree fails alone and its own code does appear, so its absence above was a matter of
  // precedence.
  sdk.once("Accessibility.getFullAXTree", refusal());
  EXPECT_THAT(settle(kScrollStep).observed_signals, Contains("boundary.probe-capture-failed.accessibility-command"));
}

// The window remembers that its first picture failed. The closing wait therefore says that the
// baseline is unavailable, not that it is missing, and takes no picture.
TEST_F(SettleWaitTest, AWindowWhoseFirstPictureFailedTakesNoOther) {
  sdk.once("DOM.enable", refusal());
  settle(kScrollStep);
  EXPECT_THAT(settle(kClosing).observed_signals, Contains("boundary.capture-baseline-unavailable"));
  EXPECT_EQ(pictures(), 1U);
}

TEST_F(SettleWaitTest, AFailedReleaseLosesThePictureAndIsTriedOnceMore) {
  const testing::LogCapture log;
  settle(kScrollStep);
  // The retry is refused in one round and never answered in the other. A count of two releases
  // shows that there is no third attempt.
  for (const SdkAnswer& second_answer : {refusal(), SdkAnswer::hold()}) {
    sdk.clear_history();
    sdk.once("bridge/release", refusal());
    sdk.once("bridge/release", second_answer);
    const SettleOutcome outcome = settle(kScrollStep);
    EXPECT_EQ(outcome.status, CoverageUnknown);
    EXPECT_THAT(outcome.observed_signals, Contains("boundary.probe-release-failed"));
    // Gives the held release time to run into its teardown timeout, which is what the second log
    // message reports.
    advance(1s);
    EXPECT_EQ(sdk.count("bridge/release"), 2U);
    probe->finish_capture_cleanup();
  }
  ASSERT_THAT(log.messages(), ElementsAre("settlement probe reference cleanup failed",
                                          "settlement probe reference cleanup exceeded its teardown timeout"));
  // The context and the session of the picture.
  EXPECT_EQ(log.events()[0].fields.at("reference_count"), 2);
}

TEST_F(SettleWaitTest, ACancelledWaitGivesItsReferencesBackEvenWhenTheyComeLate) {
  const testing::LogCapture log;
  const auto cancel_during = [&](const char* request) {
    sdk.once(request, SdkAnswer::hold());
    auto wait = start(probe->settle_action_boundary(kScrollStep));
    // Lets the wait get as far as the request that is held before it is aborted.
    advance(1ms);
    wait.abort();
    run_until_idle();
  };
  cancel_during("DOMSnapshot.captureSnapshot");
  EXPECT_THAT(sdk.released(), ElementsAre("session1", "context0"));

  // The session is requested but not yet lent when the wait is aborted, so it can be released only
  // once its answer arrives. After 300 ms that happens without a message. After 5 s the call has
  // been given up and logged, and the late session still has to go back.
  for (const base::Duration delay : {300ms, 5000ms}) {
    EXPECT_THAT(log.messages(), IsEmpty());
    cancel_during("newCDPSession");
    advance(delay);
    sdk.answer(sdk.last("newCDPSession"), lend("session"));
    run_until_idle();
    EXPECT_THAT(sdk.released(), UnorderedElementsAreArray(lent));
  }
  EXPECT_THAT(log.messages(), ElementsAre("timed-out settlement probe reference call was aborted during cleanup"));
}

}  // namespace
}  // namespace galvertine::page_settle
