#include "page_bridge/capture_errors.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "base/text.h"

namespace galvertine::page_bridge {
namespace {

struct LossSign {
  std::string_view text;
  bool is_code;  // a bridge code, matched as written; otherwise Playwright's text, in lower case
  TargetLoss loss;
};

// Crashes first: a crashed page is also closed in the end, but the crash is what ended it.
constexpr std::array<LossSign, 6> kLossSigns{{
    {"BRIDGE_PAGE_CRASHED", true, TargetLoss::Crashed},
    {"target crashed", false, TargetLoss::Crashed},
    {"page crashed", false, TargetLoss::Crashed},
    {"BRIDGE_PAGE_CLOSED", true, TargetLoss::Closed},
    {"target page, context or browser has been closed", false, TargetLoss::Closed},
    {"target closed", false, TargetLoss::Closed},
}};

}  // namespace

TargetLoss target_loss_in(std::string_view failure_text) {
  const std::string lower = base::to_ascii_lower(failure_text);
  const auto found = std::ranges::find_if(kLossSigns, [&](const LossSign& sign) {
    return sign.is_code ? failure_text.contains(sign.text) : lower.contains(sign.text);
  });
  return found != kLossSigns.end() ? found->loss : TargetLoss::None;
}

bool names_loss_by_code(std::string_view failure_text) {
  return std::ranges::any_of(kLossSigns,
                             [&](const LossSign& sign) { return sign.is_code && failure_text.contains(sign.text); });
}

PageCaptureError PageCaptureError::unexpected_answer(std::string_view label) {
  return PageCaptureError(fmt::format("Playwright bridge returned an unexpected {}", label));
}

PageCaptureError PageCaptureError::invalid_screenshot(std::string_view fault) {
  return PageCaptureError(fmt::format("CDP screenshot returned invalid base64: {}", fault));
}

PageCaptureError PageCaptureError::settlement(std::string_view cause) {
  return PageCaptureError(fmt::format("managed page settlement failed: {}", cause));
}

RawCaptureError::RawCaptureError(const PageCaptureError& error)
    : text_("browser bridge failed: " + error.text()),
      is_navigation_race_(protocol::mentions_navigation_race(error.text())) {}

RawCaptureError RawCaptureError::bootstrap(std::string_view reason) {
  return RawCaptureError(fmt::format("browser capture bootstrap failed: {}", reason));
}

RawCaptureError RawCaptureError::invalid_answer(std::string_view label) {
  return RawCaptureError(fmt::format("browser capture returned invalid {}", label));
}

RawCaptureError RawCaptureError::incomplete_rebuild(const RebuildCoverage& coverage) {
  return RawCaptureError(fmt::format(
      "browser capture returned incomplete authoritative rebuild coverage: "
      "requested={} observed={} unresolved={} deadline_reached={} trusted_wheel={}",
      coverage.requested, coverage.observed, coverage.unresolved, coverage.deadline_reached, coverage.trusted_wheel));
}

RawCaptureError RawCaptureError::out_of_time() {
  RawCaptureError error("browser capture reached its deadline before scanning any part of the page");
  error.is_out_of_time_ = true;
  return error;
}

UnifiedCaptureError UnifiedCaptureError::invalid_snapshot() {
  return UnifiedCaptureError("unified capture returned an invalid snapshot");
}

UnifiedCaptureError UnifiedCaptureError::inconsistent_scan() {
  return UnifiedCaptureError("scan-integrated unified capture returned an invalid snapshot");
}

UnifiedCaptureError UnifiedCaptureError::over_budget(std::string_view reason) {
  UnifiedCaptureError error(fmt::format("browser property graph exceeded its capture budget: {}", reason));
  error.is_over_budget_ = true;
  return error;
}

}  // namespace galvertine::page_bridge
