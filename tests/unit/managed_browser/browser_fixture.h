// A managed browser table on a scripted Chrome.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/writer.h"
#include "managed_browser/managed_browser_table.h"
#include "page_settle/settlement_coordinator.h"
#include "support/async_test.h"
#include "support/fake_chrome.h"
#include "support/log_capture.h"
#include "support/parsed.h"

namespace galvertine::managed_browser {

using ::testing::Contains;
using ::testing::ElementsAre;
using testing::FakeChrome;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::SdkAnswer;
using testing::SdkRequest;

using testing::parsed;

class BrowserTest : public testing::AsyncTest {
 protected:
  using Params = protocol::SessionStartBrowserParams;

  BrowserTask<ManagedSessionBrowser> provisioning(Params params = {}) {
    return table.provision_managed_browser(std::move(params), cancellation);
  }

  ManagedSessionBrowser provision(Params params = {}) { return run(provisioning(std::move(params))).value(); }

  std::string provisioning_failure(Params params = {}) {
    const auto session = run(provisioning(std::move(params)));
    return session ? "no failure" : error_text(session.error());
  }

  void release(const ManagedSessionBrowser& session) { run(table.release_session_browser(session)); }

  Params with_options(std::string_view options) {
    sdk.once("bridge/ownProperties", SdkAnswer::parsed(options));
    return {.context_options = protocol::BridgeReference{"options", "Object"}};
  }

  // Emits the event and lets the pump handle it.
  void emit(std::string_view session, std::string_view event, json::Value params) {
    chrome.emit(session, event, std::move(params));
    run_until_idle();
  }

  void attach(std::string_view session, std::string_view type = "page", std::string_view context = "ctx1") {
    emit("cdp1", "Target.attachedToTarget", FakeChrome::attachment(session, type, context));
  }

  // An event that a managed subscription cannot trust.
  void forge_event(std::string_view browser_session = "cdp1") {
    emit(browser_session, "Target.detachedFromTarget", nullptr);
  }

  // The CDP commands and other calls that the object was sent.
  std::vector<std::string> calls_on(std::string_view target) const {
    std::vector<std::string> names;
    for (const SdkRequest& request : sdk.requests()) {
      if (request.target == target && request.method == "bridge/call") names.push_back(request.name);
    }
    return names;
  }

  // The field of the only event with that message.
  std::string logged(std::string_view message, std::string_view field) const {
    const auto events = logs.events(message);
    if (events.size() != 1) return fmt::format("{} such events", events.size());
    const json::Value& value = events[0].fields.at(field);
    return json::View(value).owned_string().value_or(json::to_string(value));
  }

  testing::LogCapture logs;
  testing::FakeSdk sdk;
  event_router::BridgeEventRouter router;
  FakeChrome chrome{sdk, [this](json::Value params) { router.handle_bridge_event(std::move(params), {}); }};
  ManagedBrowserTable table{sdk.peer(), router};
  async::CancellationSignal cancellation;
};

}  // namespace galvertine::managed_browser
