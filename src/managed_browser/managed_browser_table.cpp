#include "managed_browser/managed_browser_table.h"

#include <utility>

#include "async/combine.h"
#include "async/pool.h"
#include "managed_browser/context/context_creation.h"
#include "managed_browser/context/context_options.h"
#include "managed_browser/generation/managed_generation.h"
#include "managed_browser/launch/launch_plan.h"
#include "stealth/host_profile.h"
#include "stealth/launch_settings.h"

namespace galvertine::managed_browser {
namespace {

constexpr std::uint64_t kDefaultNavigationTimeoutMs = 60'000;

BrowserTask<ContextRequest> resolve_context_request(protocol::RpcPeer& peer,
                                                    const protocol::SessionStartBrowserParams& params,
                                                    const async::CancellationSignal& cancellation) {
  ContextOptionsIntake options = CO_TRY(co_await intake_context_options(peer, params));
  const stealth::HostProfile host = co_await async::run_on_pool([] { return stealth::probe_host_profile(); });
  auto settings = stealth::resolve_launch_settings(host, options.explicit_options);
  if (!settings) co_return fail(InvalidParams{std::move(settings).error()});
  co_return ContextRequest{.host = host,
                           .settings = *std::move(settings),
                           .pass_through = std::move(options.pass_through),
                           .capability = params.capability_mode,
                           .use_proxy = params.use_proxy.value_or(false),
                           .start_url = params.start_url.value_or(""),
                           .navigation_timeout_ms = params.default_timeout_ms.value_or(kDefaultNavigationTimeoutMs),
                           .cancellation = cancellation};
}

}  // namespace

BrowserTask<ManagedSessionBrowser> ManagedBrowserTable::provision_managed_browser(
    protocol::SessionStartBrowserParams params, async::CancellationSignal cancellation) {
  const async::Permit turn = co_await turn_.acquire();
  CO_TRY(check_cancellation(cancellation));
  const ContextRequest request = CO_TRY(co_await resolve_context_request(services_.peer, params, cancellation));

  const GenerationKey key{request.settings.locale, params.headless.value_or(true)};
  Generation generation = co_await find_healthy_generation(key);
  const bool is_reused = generation != nullptr;
  if (!generation) generation = CO_TRY(co_await launch_generation(key, cancellation));

  BrowserResult<ManagedSessionBrowser> session = co_await open_context(generation, request);
  // A Chrome that went away unnoticed fails the first context that is asked of it; this start gets a new Chrome.
  if (is_reused && !session && !cancellation.is_cancelled() &&
      co_await generation->has_lost_browser(error_text(session.error()))) {
    if (is_current(generation)) co_await retire(generation);
    generation = CO_TRY(co_await launch_generation(key, cancellation));
    session = co_await open_context(generation, request);
  }
  co_await retire_if_unused(generation);
  co_return session;
}

Task<> ManagedBrowserTable::release_session_browser(ManagedSessionBrowser session) {
  const async::Permit turn = co_await turn_.acquire();
  co_await session.generation->retire_session(session);
  co_await retire_if_unused(session.generation);
}

bool ManagedBrowserTable::has_lost_browser(const ManagedSessionBrowser& session) {
  return session.generation->close_signal().has_failed();
}

Task<bool> ManagedBrowserTable::has_lost_browser(const ManagedSessionBrowser& session, std::string_view failure_text) {
  return session.generation->has_lost_browser(failure_text);
}

// A failed generation is evicted, with or without sessions, once its Chrome has been asked to close.
Task<ManagedBrowserTable::Generation> ManagedBrowserTable::find_healthy_generation(const GenerationKey& key) {
  const auto found = generations_.find(key);
  if (found == generations_.end()) co_return nullptr;
  const Generation generation = found->second.generation;
  if (!generation->close_signal().has_failed()) co_return generation;
  co_await generation->close_signal().wait_generation_closed();
  co_await retire(generation);
  co_return nullptr;
}

BrowserTask<ManagedBrowserTable::Generation> ManagedBrowserTable::launch_generation(
    const GenerationKey& key, const async::CancellationSignal& cancellation) {
  LaunchPlan plan = CO_TRY(co_await prepare_launch_plan(services_.peer, key));
  CO_TRY(check_cancellation(cancellation));
  Generation generation = CO_TRY(co_await ManagedGeneration::launch_managed_browser(services_, key, std::move(plan)));
  generations_.emplace(key, Entry{generation, async::spawn(watch_for_departure(generation))});
  co_return generation;
}

BrowserTask<ManagedSessionBrowser> ManagedBrowserTable::open_context(const Generation& generation,
                                                                     const ContextRequest& request) {
  CO_TRY(check_cancellation(request.cancellation));
  const GenerationCloseSignal& close_signal = generation->close_signal();
  ManagedContextResources resources;
  auto outcome = co_await async::race(close_signal.wait_generation_closed(),
                                      create_managed_context(services_.peer, generation, request, resources));
  if (close_signal.has_failed()) {
    co_await close_signal.wait_generation_closed();
    co_await generation->retire_context(std::move(resources));
    co_await retire(generation);
    co_return fail(BrowserPolicy{"managed browser generation failed closed during session provisioning"});
  }

  BrowserResult<ManagedSessionBrowser> session = std::get<1>(std::move(outcome));
  if (session) {
    generation->admit_session(std::move(resources));
  } else {
    co_await generation->retire_context(std::move(resources));
  }
  co_return session;
}

bool ManagedBrowserTable::is_current(const Generation& generation) const {
  const auto found = generations_.find(generation->key());
  return found != generations_.end() && found->second.generation == generation;
}

Task<> ManagedBrowserTable::retire_if_unused(const Generation& generation) {
  if (is_current(generation) && !generation->has_sessions()) co_await retire(generation);
}

// Also ends the generation's watch.
Task<> ManagedBrowserTable::retire(Generation generation) {
  generations_.erase(generation->key());
  co_await generation->retire_managed_generation();
}

// Its sessions stay, and fail until they are released; what they hold of the generation is released then.
Task<> ManagedBrowserTable::watch_for_departure(Generation generation) {
  co_await generation->close_signal().wait_browser_gone();
  departures_.spawn(retire_departed(std::move(generation)));
}

Task<> ManagedBrowserTable::retire_departed(Generation generation) {
  const async::Permit turn = co_await turn_.acquire();
  if (is_current(generation)) co_await retire(std::move(generation));
}

}  // namespace galvertine::managed_browser
