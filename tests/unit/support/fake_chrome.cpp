#include "support/fake_chrome.h"

#include <filesystem>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

namespace galvertine::testing {
namespace {

using protocol::BridgeReference;

json::Array chromium_brand(std::string_view version) {
  return json::Array(1, json::Object{{"brand", "Chromium"}, {"version", version}});
}

}  // namespace

FakeChrome::FakeChrome(FakeSdk& sdk, std::function<void(json::Value)> notify) : sdk_(sdk), notify_(std::move(notify)) {
  set_version_output(fmt::format("Chromium {}", kVersion));
  script_objects();
  sdk_.on("evaluate", json::Object{{"brands", chromium_brand("150")}, {"fullVersionList", chromium_brand(kVersion)}});
  sdk_.on("Target.getBrowserContexts",
          [this](const SdkRequest&) { return json::Object{{"browserContextIds", context_ids_}}; });
  sdk_.on("Target.closeTarget", json::Object{{"success", true}});
  sdk_.on("Tracing.end", [this](const SdkRequest& request) {
    emit(request.target, "Tracing.tracingComplete", json::Object{{"dataLossOccurred", false}});
    return json::Object();
  });
}

void FakeChrome::script_objects() {
  sdk_.on("chromium", BridgeReference{"chromium", "BrowserType"});
  sdk_.on("launch", [this](const SdkRequest& request) {
    return BridgeReference{request.arg(0)["args"].exists() ? fmt::format("browser{}", ++browsers_) : "probe",
                           "Browser"};
  });
  sdk_.on("newBrowserCDPSession",
          [this](const SdkRequest&) { return BridgeReference{fmt::format("cdp{}", browsers_), "CDPSession"}; });
  sdk_.on("newContext", [this](const SdkRequest& request) {
    if (request.target == "probe") return BridgeReference{"probe", "BrowserContext"};
    context_ids_.emplace_back(fmt::format("ctx{}", context_ids_.size() + 1));
    return BridgeReference{fmt::format("context{}", context_ids_.size()), "BrowserContext"};
  });
  sdk_.on("newPage", [this](const SdkRequest& request) {
    return BridgeReference{request.target == "probe" ? "probe" : fmt::format("page{}", ++pages_), "Page"};
  });
}

void FakeChrome::set_version_output(std::string_view text) {
  const std::filesystem::path executable = directory_.path() / "chrome";
  write_file(executable, fmt::format("#!/bin/sh\necho '{}'\n", text));
  std::filesystem::permissions(executable, std::filesystem::perms::owner_all);
}

json::Object FakeChrome::notification(std::string_view session, std::string_view event, json::Value params) const {
  for (const SdkRequest& request : sdk_.requests()) {
    const json::View asked = request.params;
    if (request.method != "bridge/subscribe" || request.target != session || asked["event"].string() != event) continue;
    return {{"subscriptionId", asked["subscriptionId"].copy()}, {"event", event}, {"args", json::Array(1, params)}};
  }
  throw std::logic_error(fmt::format("{} is not subscribed to {}", session, event));
}

void FakeChrome::emit(std::string_view session, std::string_view event, json::Value params) const {
  notify_(notification(session, event, std::move(params)));
}

json::Object FakeChrome::attachment(std::string_view session, std::string_view type, std::string_view context) {
  json::Object info{{"targetId", fmt::format("{}-target", session)}, {"type", type}, {"browserContextId", context}};
  return {{"sessionId", session}, {"targetInfo", std::move(info)}, {"waitingForDebugger", true}};
}

}  // namespace galvertine::testing
