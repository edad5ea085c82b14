// The refusals of a CDP command that the target policy tells apart. Chrome's own wording is never kept or logged.
#pragma once

#include <string_view>

namespace galvertine::managed_browser {

enum class CdpErrorClass { LocaleAlreadySet, MetricsTopLevelOnly, Other };

constexpr CdpErrorClass classify_cdp_error(std::string_view message) {
  if (message.contains("Another locale override is already in effect")) return CdpErrorClass::LocaleAlreadySet;
  if (message.contains("Command can only be executed on top-level targets")) return CdpErrorClass::MetricsTopLevelOnly;
  return CdpErrorClass::Other;
}

constexpr std::string_view cdp_error_text(CdpErrorClass error) {
  switch (error) {
    case CdpErrorClass::LocaleAlreadySet: return "child-cdp-error:locale-already-set";
    case CdpErrorClass::MetricsTopLevelOnly: return "child-cdp-error:metrics-top-level-only";
    case CdpErrorClass::Other: break;
  }
  return "child-cdp-error:other";
}

}  // namespace galvertine::managed_browser
