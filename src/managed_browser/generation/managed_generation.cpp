/*
 * Launches one Chrome, wires the runtime into it and takes both apart again. A launch opens Chrome
 * and a browser-level CDP session, builds the generation and hooks it in, undoing the earlier
 * steps when a later one fails. Two tasks then run beside it: the event pump, and a teardown that
 * sleeps until the close signal reports closed. Admitted sessions sit in a table and are moved out
 * of it to be retired; what a retirement could not release waits for the generation's own
 * retirement.
 */
#include "managed_browser/generation/managed_generation.h"

#include <utility>

#include "managed_browser/best_effort.h"
#include "managed_browser/events/event_pump.h"
#include "managed_browser/ingress/event_names.h"
#include "managed_browser/log_target.h"
#include "page_bridge/capture_errors.h"
#include "protocol/bridge.h"

namespace galvertine::managed_browser {
namespace {

constexpr base::Duration kBrowserCloseTimeout = 10s;
// A live Chrome answers at once. One that does not answer in time is not taken for gone.
constexpr base::Duration kLivenessProbeTimeout = 1s;

}  // namespace

BrowserTask<std::shared_ptr<ManagedGeneration>> ManagedGeneration::launch_managed_browser(BrowserServices& services,
                                                                                          GenerationKey key,
                                                                                          LaunchPlan plan) {
  protocol::RpcPeer& peer = services.peer;
  const LaunchedChrome chrome = CO_TRY(co_await launch_chrome(
      peer, plan.policy.launch_options, "BrowserType.launch() did not return a Browser reference"));

  auto session = co_await protocol::bridge_call_for_reference(
      peer, chrome.browser, "newBrowserCDPSession", {},
      "Browser.newBrowserCDPSession() did not return a CDPSession reference");
  if (!session) {
    co_await close_chrome(peer, chrome);
    co_return fail(std::move(session).error());
  }

  const auto generation =
      std::make_shared<ManagedGeneration>(services, std::move(key), std::move(plan), chrome, session->detach());
  // The earlier subscriptions may have succeeded before a later step failed, so the hooks are
  // released first, then Chrome. The pump and the teardown task are not running yet in that case.
  if (auto hooked = co_await generation->hook_into_browser(); !hooked) {
    co_await generation->hooks_.release_hook_resources();
    co_await close_chrome(peer, chrome);
    co_return fail(std::move(hooked).error());
  }
  co_return generation;
}

// Members are initialized in the order of their declaration, not of this list. close_signal_,
// trace_ and hooks_ read peer_, browser_session_, chrome_ or queue_, so these must stay declared
// before them.
ManagedGeneration::ManagedGeneration(BrowserServices& services, GenerationKey key, LaunchPlan plan,
                                     LaunchedChrome chrome, protocol::BridgeReference browser_session)
    : peer_(services.peer),
      key_(std::move(key)),
      plan_(std::move(plan)),
      chrome_(std::move(chrome)),
      browser_session_(std::move(browser_session)),
      close_signal_(std::make_shared<GenerationCloseSignal>(peer_, browser_session_)),
      trace_(std::make_shared<trace_broker::TraceBroker>(peer_.shared_from_this(), browser_session_)),
      queue_(std::make_shared<ManagedEventQueue>(kEventQueueCapacity)),
      commands_(peer_),
      target_retirement_(peer_, browser_session_, *close_signal_),
      hooks_(services, chrome_.browser, browser_session_, queue_, close_signal_) {}

// An SDK that does not report the browser's end costs only time: the first call that finds Chrome gone tells of it.
BrowserTask<void> ManagedGeneration::hook_into_browser() {
  if (auto watched = co_await hooks_.subscribe_managed_cdp_events(BrowserEnd{}, {kBrowserDisconnected}); !watched) {
    logging::warn(kLogTarget, "the SDK does not report the end of a managed browser",
                  {{"error", error_text(watched.error())}});
  }
  CO_TRY(co_await hooks_.subscribe_managed_cdp_events(BrowserSession{}, {kAttachedToTarget, kDetachedFromTarget}));
  CO_TRY(co_await hooks_.subscribe_managed_cdp_events(TraceSession{trace_},
                                                      {kTracingEvents.begin(), kTracingEvents.end()}));
  // Comes after the subscriptions, so that an attachment it brings about already has a listener.
  CO_TRY(co_await hooks_.enable_browser_auto_attach());
  // Started only once no step can fail any more. Events that came in earlier wait in queue_, which
  // holds up to kEventQueueCapacity of them.
  event_pump_ = async::spawn(run_managed_event_pump({.peer = peer_,
                                                     .browser_session = browser_session_,
                                                     .queue = *queue_,
                                                     .hooks = hooks_,
                                                     .commands = commands_,
                                                     .retirement = target_retirement_,
                                                     .registry = registry_,
                                                     .close_signal = *close_signal_,
                                                     .trace = *trace_}));
  failure_teardown_ = async::spawn(tear_down_after_failure());
  co_return {};
}

// A generation that failed stays in the table until its sessions are gone, but its Chrome is closed: nothing is left
// for the pump to do, and a proxy that holds upstream credentials must not outlive the browser it served.
Task<> ManagedGeneration::tear_down_after_failure() {
  co_await close_signal_->wait_generation_closed();
  event_pump_.abort();
  // Only the proxies go. The entries stay, so that retire_session still finds its context
  // afterwards.
  for (auto& [context_id, resources] : sessions_) resources.proxy_bridge.reset();
  for (auto& failure : retirement_failures_) failure.proxy_bridge.reset();
}

// Chrome's own session lives as long as the connection to Chrome, so its failure with the closed text is the answer.
Task<bool> ManagedGeneration::has_lost_browser(std::string_view failure_text) {
  if (close_signal_->has_failed()) co_return true;
  // Any other failure text says nothing about Chrome itself, so the caller gets its answer without
  // a round trip.
  if (page_bridge::target_loss_in(failure_text) != page_bridge::TargetLoss::Closed) co_return false;
  const auto probe = co_await async::with_timeout(kLivenessProbeTimeout,
                                                  protocol::cdp_send(peer_, browser_session_, "Browser.getVersion"));
  // Three outcomes are told apart. No answer within the second leaves probe empty, and a version
  // means that Chrome lives; neither changes anything. Only an error that itself says closed marks
  // the browser as gone.
  if (probe && !*probe && page_bridge::target_loss_in(probe->error().text()) == page_bridge::TargetLoss::Closed) {
    close_signal_->note_browser_gone();
  }
  // Read again instead of returning the probe's verdict, because the signal may have been set by
  // someone else during the wait.
  co_return close_signal_->has_failed();
}

void ManagedGeneration::admit_session(ManagedContextResources resources) {
  // Copied before the resources are moved from. An entry with the same id would be replaced.
  const std::string context_id = resources.context->id;
  sessions_.insert_or_assign(context_id, std::move(resources));
}

Task<> ManagedGeneration::retire_session(const ManagedSessionBrowser& session) {
  // The entry leaves the table before the first wait, so a second call for the same context finds
  // nothing and does nothing, and has_sessions no longer counts it.
  if (auto admitted = sessions_.extract(session.context.id)) co_await retire_context(std::move(admitted.mapped()));
}

Task<> ManagedGeneration::retire_context(ManagedContextResources resources) {
  auto failure = co_await retire_managed_context(std::move(resources), peer_, registry_, *trace_);
  if (!failure) co_return;
  // Checked after the wait, since the generation may have been retired meanwhile. Its retirement
  // may already have passed the loop over retirement_failures_, so leftovers are then released
  // here.
  if (is_retired_) co_return co_await release_leftovers(*std::move(failure));
  retirement_failures_.push_back(*std::move(failure));
}

Task<> ManagedGeneration::retire_managed_generation() {
  // Set before anything is awaited: from here on retire_context adds nothing to
  // retirement_failures_, and the loop below sees the complete list.
  is_retired_ = true;
  trace_->close_trace_broker();
  // Must precede the close, so that Chrome's end is logged as expected and a fault arriving
  // meanwhile does not send a close of its own.
  close_signal_->note_retirement_close();
  // Waits ten seconds at most; the steps below run whatever came of it.
  co_await best_effort(protocol::bridge_call(peer_, chrome_.browser, "close"), kBrowserCloseTimeout);

  // Both tasks use members that the following steps release or clear, so they are stopped first.
  failure_teardown_.abort();
  event_pump_.abort();
  co_await hooks_.release_hook_resources();
  registry_.clear();
  co_await release_chrome(peer_, chrome_);
  // The exchange empties the member and lets the loop own the failures while it waits on each
  // release.
  for (auto& failure : std::exchange(retirement_failures_, {})) co_await release_leftovers(std::move(failure));
  // Sessions may outlive a generation that failed, but a proxy that holds credentials must not.
  for (auto& [context_id, resources] : sessions_) resources.proxy_bridge.reset();
}

}  // namespace galvertine::managed_browser
