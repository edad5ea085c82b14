/*
 * Captures the page into a perception with its snapshot text, and tries again until a capture
 * holds, a failure is final or the time runs out. Each turn of capture_with_retries opens a
 * capture window with its own deadline, then attempt_capture lets the page settle, reads title and
 * identity, scans, and reads the identity again. The kind of failure that comes back decides
 * whether there is another turn. observe_afresh closes the window at the end, after a failure as
 * well as a success.
 */
#include "agent/steps/observe.h"

#include <algorithm>

#include <fmt/format.h>

#include "agent/log_target.h"
#include "agent/steps/live_page.h"
#include "agent/steps/url_fingerprint.h"
#include "base/ids.h"
#include "base/numbers.h"
#include "browser_assets/page_scripts.h"
#include "logging/log.h"
#include "managed_browser/capture_identity.h"
#include "page_bridge/capture_errors.h"
#include "perception/page_capture.h"
#include "protocol/bridge.h"

namespace galvertine::agent {
namespace {

using base::Duration;
using base::Instant;
using managed_browser::DocumentIdentity;
using page_bridge::names_loss_by_code;
using page_bridge::says_page_is_gone;

constexpr int kReservePercent = 15;
constexpr Duration kShortestReserve = 10s;
constexpr Duration kLongestReserve = 45s;
// No capture begins with less.
constexpr Duration kShortestCapture = 1s;
constexpr Duration kLongestCleanupWait = 500ms;

constexpr Duration kLongestStabilisation = 8s;
constexpr auto kStabilisationPoll = 300ms;
constexpr std::uint64_t kStableCountDrift = 3;
constexpr const char* kInteractiveSelector =
    R"(a, button, input, select, textarea, [role="button"], [role="link"], [tabindex]:not([tabindex="-1"]))";

constexpr int kMaxLivePageResolutions = 2;
// The third race ends the observation: the counter is raised before it is compared, so 1 and 2
// retry and 3 does not.
constexpr int kMaxDocumentRaces = 3;
constexpr Duration kLongestRacing = 120s;

// The identities read before and after the scan belong to different documents.
struct DocumentRace {};
// The capture's deadline came before it could see any of the page.
struct OutOfTime {};
using AttemptFailure = std::variant<PerceptionFailure, DocumentRace, OutOfTime>;

// Waits until the number of interactive elements has nearly stopped changing.
Task<> stabilise(const page_bridge::PageHandleBridge& page, Instant capture_deadline) {
  // A second is kept back for the scan itself: with 5 s left the wait ends after 4 s, with 20 s
  // left after 8 s. With less than a second left the end has already passed and the loop does not
  // run.
  const Instant end =
      base::from_now(std::min(base::remaining_until(capture_deadline) - kShortestCapture, kLongestStabilisation));
  for (std::optional<std::uint64_t> previous; !base::has_passed(end);) {
    const auto answer =
        co_await page.evaluate(browser_assets::page_script_bundle().selector_count_script, kInteractiveSelector);
    // A failed or unreadable answer counts as zero elements, so two of them in a row also end the
    // wait.
    const std::uint64_t count = answer ? json::View(*answer).uint64().value_or(0) : 0;
    // The counts are unsigned, hence the larger minus the smaller. After 120 elements, 123 ends
    // the wait and 124 does not.
    if (previous && std::max(count, *previous) - std::min(count, *previous) <= kStableCountDrift) co_return;
    previous = count;
    if (!co_await page.wait_for_timeout(base::to_millis(kStabilisationPoll))) co_return;
  }
}

// A title that cannot be read becomes an empty one, and does not fail the capture.
Task<std::string> read_title(const OperationContext& context) {
  const auto reply = co_await protocol::bridge_call(context.peer(), context.page(), "title");
  co_return std::string(reply ? reply->value.string().value_or("") : "");
}

Task<Result<DocumentIdentity, PerceptionFailure>> read_identity(const OperationContext& context) {
  auto identity = co_await managed_browser::capture_document_identity(context.peer(), context.page());
  if (identity) co_return std::move(*identity);
  const bool is_bridge = identity.error().kind == managed_browser::DocumentIdentityError::Kind::Bridge;
  co_return fail(PerceptionFailure{fmt::format(
      "capture identity {}: {}", is_bridge ? "browser bridge failed" : "protocol error", identity.error().detail)});
}

// The address is left out: a page may rewrite it and stay the same document.
bool is_same_document(const DocumentIdentity& left, const DocumentIdentity& right) {
  return left.loader_key == right.loader_key && left.frame_document_key == right.frame_document_key;
}

// The epoch comes from the document but the address from the capture, so that the identity agrees
// with the perception's own `url`.
json::Object capture_identity(const DocumentIdentity& document, std::string_view captured_url) {
  const std::string url = fingerprint_url(captured_url);
  if (url != document.url)
    logging::debug(kOperationsTarget, "page updated its own address during the scan; adopting it");
  return {
      {"captureId", "capture:" + base::random_uuid()}, {"documentEpoch", document.frame_document_key}, {"url", url}};
}

// The scan's own failure may not show that its page has crashed, or show it only in Playwright's words, while that of
// the identity read after it names the loss by the bridge's code.
PerceptionFailure explain_failed_capture(std::string cause, const Result<DocumentIdentity, PerceptionFailure>& after) {
  // The scan's cause is kept when it already names the loss by code, or when both say it only in
  // words. A scan that merely timed out gives way to an identity read that says the page is gone.
  const bool after_is_clearer = !after && says_page_is_gone(after.error().cause) && !names_loss_by_code(cause) &&
                                (!says_page_is_gone(cause) || names_loss_by_code(after.error().cause));
  if (after_is_clearer) return after.error();
  return {std::move(cause)};
}

Perception build_perception(const OperationContext& context, perception::PageCapture capture, std::string_view title,
                            const DocumentIdentity& document) {
  json::Object members{
      {"task", context.request.goal}, {"url", capture.url}, {"title", title}, {"failureWarning", nullptr}};
  // The places are taken from the elements before the next line moves those away.
  executor::PerceivedPlaces places = executor::PerceivedPlaces::take_from(capture.elements);
  members["elements"] = std::move(capture.elements);
  json::Object& signals = members["browserSignals"].emplace_object();
  if (capture.search_bundle) signals["searchBundle"] = std::move(*capture.search_bundle);
  if (capture.page_text_index) members["pageTextIndex"] = std::move(*capture.page_text_index);
  json::set_if_present(members, "pageContextBlock", capture.page_context_block);
  json::Array& images = members["images"].emplace_array();
  if (capture.screenshot_data_url) {
    const json::Object image{{"dataUrl", *capture.screenshot_data_url}, {"role", "screenshot"}};
    images.emplace_back(json::Object{{"rawImage", image}});
  }
  if (const auto step_mode = context.step_mode()) members["stepMode"] = to_json(*step_mode);
  members["actionCaptureIdentity"] = capture_identity(document, capture.url);
  // The address is moved only here, after the members and the identity have read it.
  return {std::move(members), std::move(capture.url), std::move(places)};
}

Task<Result<ObservationCache, AttemptFailure>> attempt_capture(const OperationContext& context,
                                                               Instant capture_deadline) {
  const page_bridge::PageHandleBridge page(context.peer(), context.page(), context.probe);
  co_await stabilise(page, capture_deadline);
  const std::string title = co_await read_title(context);

  const DocumentIdentity before = CO_TRY(co_await read_identity(context));
  // The scan wants its deadline as wall-clock time, so the time left is added to the current epoch
  // milliseconds: at 1,000,000 with 4 s left it is 1,004,000. The saturating sum cannot wrap into
  // the past.
  auto capture = co_await perception::capture_page(
      page, {.deadline_epoch_ms =
                 base::saturating_add(base::unix_millis(), base::to_millis(base::remaining_until(capture_deadline))),
             .skip_extended_settle = context.coordinator().has_settle_baseline(),
             .include_screenshot = context.options().screenshot_enabled});

  // Asked after a failure too: a navigation between two scripts of the scan fails it without saying why.
  const auto after = co_await read_identity(context);
  // This comes first because a race outranks the scan's own result: a finished scan of a replaced
  // document is thrown away, and a failed one is retried instead of reported.
  if (after && !is_same_document(before, *after)) co_return fail(DocumentRace{});
  if (!capture && capture.error().is_out_of_time()) co_return fail(OutOfTime{});
  if (!capture) co_return fail(explain_failed_capture(capture.error().text(), after));
  // Without a second identity nothing shows that the scan saw a single document, so even a
  // successful one is given up here.
  CO_TRY(after);

  // PageSteps::observe_page reuses a perception only if it has this mark, so one captured before
  // the page came to rest is never reused.
  const auto settled_at = capture->is_settled() ? context.coordinator().settled_snapshot() : std::nullopt;
  // Taken out before build_perception receives the rest of the capture by move.
  base::SharedText snapshot = std::move(capture->snapshot);
  co_return ObservationCache{
      std::make_shared<const Perception>(build_perception(context, std::move(*capture), title, *after)),
      std::move(snapshot), settled_at};
}

// Every attempt has a deadline of its own within the operation's, so that one thrown away leaves the next its time.
Task<Instant> open_capture_window(const OperationContext& context, Instant deadline) {
  const Instant observation_deadline =
      base::from_now(observation_budget(context.options().timeout, base::remaining_until(deadline)));
  // The page is captured whether or not the window gets a trace. A window that is open already takes the new deadline.
  co_await context.probe->admit_trace_capture(page_settle::CapturePurpose::Observation, observation_deadline);
  // The probe's window may close before the observation's budget ends, and the scan must keep to
  // the earlier.
  co_return base::earlier(observation_deadline, context.probe->capture_deadline());
}

// Ends with nothing when the operation's time runs out first.
OperationTask<std::optional<ObservationCache>> capture_with_retries(const OperationContext& context, Instant deadline) {
  const Instant began = base::now();
  int resolutions = 0;
  int races = 0;
  while (base::remaining_until(deadline) > kShortestCapture) {
    const Instant capture_deadline = co_await open_capture_window(context, deadline);
    auto attempt = co_await attempt_capture(context, capture_deadline);
    if (attempt) co_return std::move(*attempt);

    // Has no counter of its own; the loop's condition ends these retries when the operation's time
    // is nearly gone.
    if (std::holds_alternative<OutOfTime>(attempt.error())) {
      logging::warn(kOperationsTarget, "native capture ran out of time before it saw the page; retrying a fresh scan");
    } else if (auto* failure = std::get_if<PerceptionFailure>(&attempt.error())) {
      // Only a lost page uses up a resolution, as the counter is not reached for other causes. Two
      // are allowed, and a third loss is final.
      const bool may_recover = says_page_is_gone(failure->cause) && resolutions++ < kMaxLivePageResolutions;
      if (!may_recover || !co_await resolve_live_page(context.peer(), context.page())) {
        co_return fail(std::move(*failure));
      }
    } else if (++races < kMaxDocumentRaces && base::elapsed_since(began) < kLongestRacing) {
      logging::warn(kOperationsTarget, "document realm changed during native capture; retrying a fresh scan",
                    {{"discard_count", races}});
    } else {
      co_return fail(
          PerceptionFailure{fmt::format("fresh perception capture aborted after {} document-race discards in {} ms",
                                        races, base::to_millis(base::elapsed_since(began)))});
    }
  }
  // An empty success, not an error: PageSteps::observe_page turns it into TooLittleTime.
  co_return std::nullopt;
}

Task<> close_capture_window(page_settle::SettlementProbe& probe, Instant deadline) {
  const Duration wait = std::min(kLongestCleanupWait, base::remaining_until(deadline));
  // With no time left the cleanup is finished without waiting for it.
  if (wait == Duration::zero()) {
    probe.finish_capture_cleanup();
  } else if (co_await probe.await_capture_cleanup(wait) == page_settle::CleanupWait::TimedOut) {
    logging::warn(kOperationsTarget,
                  "capture cleanup exceeded its bounded wait; trace recovery continues in the background",
                  {{"timeout_ms", base::to_millis(wait)}});
  }
}

}  // namespace

Duration observation_budget(Duration operation_timeout, Duration remaining) {
  // A timeout of 100 s reserves 15 s; one of 40 s would give 6 s and is raised to 10 s, and one of
  // 600 s would give 90 s and is cut to 45 s.
  const Duration reserve = std::clamp(operation_timeout / 100 * kReservePercent, kShortestReserve, kLongestReserve);
  // With a reserve of 15 s, 60 s left allow 45 s and 12 s left still allow the shortest capture of
  // 1 s. The outer minimum keeps the budget within what is left, such as 400 ms.
  return std::min(std::max(remaining - reserve, kShortestCapture), remaining);
}

OperationTask<std::optional<ObservationCache>> observe_afresh(const OperationContext& context, Instant deadline) {
  // The result is held, not unwrapped, so that a failure cannot skip the closing of the window.
  auto observed = co_await capture_with_retries(context, deadline);
  co_await close_capture_window(*context.probe, deadline);
  co_return observed;
}

}  // namespace galvertine::agent
