#include "managed_browser/targets/policy_steps.h"

#include <initializer_list>
#include <utility>

#include "stealth/launch_settings.h"

namespace galvertine::managed_browser {
namespace {

enum class Sessions { Flat, Nested };

bool has_document(std::string_view type) {
  return type == "page" || type == "iframe";
}

json::Object auto_attach_params(std::initializer_list<std::string_view> types, Sessions sessions) {
  json::Array filter;
  for (const std::string_view type : types) filter.push_back(json::Object{{"type", type}, {"exclude", false}});
  filter.push_back(json::Object{{"exclude", true}});
  return {{"autoAttach", true},
          {"waitForDebuggerOnStart", true},
          {"flatten", sessions == Sessions::Flat},
          {"filter", std::move(filter)}};
}

void add_emulation(std::vector<PolicyStep>& steps, std::string_view type, const ManagedContextEmulation& emulation) {
  const stealth::LaunchSettings& settings = emulation.settings;
  steps.push_back({"Emulation.setUserAgentOverride", emulation.user_agent.params});
  steps.push_back(
      {"Emulation.setLocaleOverride", stealth::locale_override_params(settings), CdpErrorClass::LocaleAlreadySet});
  if (settings.timezone_id) steps.push_back({"Emulation.setTimezoneOverride", {{"timezoneId", *settings.timezone_id}}});
  if (has_document(type)) {
    steps.push_back({"Emulation.setDeviceMetricsOverride", stealth::device_metrics_override_params(settings)});
    if (type == "iframe") steps.back().tolerated = CdpErrorClass::MetricsTopLevelOnly;
  }
}

void add_settlement_domains(std::vector<PolicyStep>& steps, std::string_view type) {
  steps.push_back({"Network.enable", {{"maxPostDataSize", 0}}});
  if (!has_document(type)) return;
  steps.push_back({"Page.setLifecycleEventsEnabled", {{"enabled", true}}});
  steps.push_back({"DOM.enable"});
  steps.push_back({"DOM.getDocument", dom_get_document_params()});
  steps.push_back({"CSS.enable"});
  steps.push_back({"Animation.enable"});
}

}  // namespace

bool is_policy_target_type(std::string_view type) {
  return has_document(type) || type == "worker" || type == "shared_worker" || type == "service_worker";
}

std::vector<PolicyStep> plan_policy_steps(std::string_view target_type, const ManagedContextEntry& context) {
  std::vector<PolicyStep> steps;
  add_emulation(steps, target_type, context.emulation);
  if (has_document(target_type)) {
    steps.push_back({"Target.setAutoAttach", auto_attach_params({"iframe", "worker"}, Sessions::Nested)});
    steps.push_back({"Page.enable"});
  }
  if (context.settlement) add_settlement_domains(steps, target_type);
  return steps;
}

json::Object build_browser_auto_attach_params() {
  return auto_attach_params({"page", "shared_worker", "service_worker"}, Sessions::Flat);
}

json::Object dom_get_document_params() {
  return {{"depth", -1}, {"pierce", true}};
}

}  // namespace galvertine::managed_browser
