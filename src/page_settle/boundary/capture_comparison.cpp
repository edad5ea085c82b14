/*
 * Turns the differences between two captures into the method names of events and feeds them to the
 * coordinator. Digest differences are looked at first, and any of them settles the answer. Only
 * when there are none is the animation judged, against a probation kept between calls.
 */
#include "page_settle/boundary/capture_comparison.h"

#include <string_view>
#include <vector>

#include "page_settle/activity/codes.h"

namespace galvertine::page_settle {
namespace {

constexpr base::Duration kAnimationProbation = 500ms;

std::vector<std::string_view> structural_events(const ProbeCapture& baseline, BaselineAge age,
                                                const ProbeCapture& current) {
  const auto differs = [&](Digest ProbeCapture::* digest) { return baseline.*digest != current.*digest; };
  // For a stored baseline, layout and viewport are left out of the comparison.
  const bool moved =
      age == BaselineAge::Fresh && (differs(&ProbeCapture::layout_digest) || differs(&ProbeCapture::viewport_digest));
  std::vector<std::string_view> events;
  if (differs(&ProbeCapture::dom_ax_digest)) events.push_back("DOM.documentUpdated");
  if (differs(&ProbeCapture::css_digest) || moved) events.push_back("Boundary.cssomChanged");
  if (differs(&ProbeCapture::property_ax_digest)) events.push_back("Boundary.propertyChanged");
  if (differs(&ProbeCapture::listener_digest)) events.push_back("Boundary.listenerRegistryChanged");
  return events;
}

}  // namespace

bool CaptureComparison::note_host_boundary(SettlementCoordinator& coordinator, const ProbeCapture& baseline,
                                           BaselineAge age, const ProbeCapture& current, base::Instant now) {
  const auto feed = [&](std::string_view method) {
    coordinator.ingest_settlement_event(kHostBoundarySession, method, json::Object(), now);
  };
  const auto events = structural_events(baseline, age, current);
  if (!events.empty()) {
    for (const std::string_view method : events) feed(method);
    // Motion that goes on after a structural change must serve its probation anew.
    probation_.reset();
    return true;
  }
  const Motion motion = judge_motion(baseline, current, now);
  if (motion == Motion::Change) feed("Boundary.animationChanged");
  if (motion == Motion::Noise) feed("Boundary.animationNoise");
  return motion == Motion::Change;
}

CaptureComparison::Motion CaptureComparison::judge_motion(const ProbeCapture& baseline, const ProbeCapture& current,
                                                          base::Instant now) {
  const bool same_animations = baseline.animation == current.animation;
  if (current.animation.animated_nodes.empty()) {
    probation_.reset();
    return same_animations ? Motion::None : Motion::Change;
  }
  // Nothing moved between these two captures, but a running probation keeps its start.
  if (same_animations && baseline.animation_digest == current.animation_digest) return Motion::None;
  // Other nodes or another epoch start the clock again. With the same animation, a probation begun
  // at 0 ms still answers Change at 499 ms and Noise from 500 ms on.
  if (!same_animations || !probation_ || probation_->animation != current.animation) {
    probation_ = Probation{current.animation, now};
  }
  return base::elapsed_since(probation_->since, now) < kAnimationProbation ? Motion::Change : Motion::Noise;
}

}  // namespace galvertine::page_settle
