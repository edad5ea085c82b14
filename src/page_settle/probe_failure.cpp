/*
 * Translates each ProbeFailure into dotted codes, where every further code extends the one before
 * it. Failures of the probe's session give one code, those of a capture step two, and those of the
 * snapshot projection three, built by passing the shorter list through refine() again.
 */
#include "page_settle/probe_failure.h"

#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "page_settle/activity/codes.h"

namespace galvertine::page_settle {
namespace {

// Extends the last code, so `codes` must not be empty. From "boundary.probe-capture-failed" and
// "focus" it keeps the first and adds "boundary.probe-capture-failed.focus".
std::vector<std::string> refine(std::vector<std::string> codes, std::string_view suffix) {
  codes.push_back(fmt::format("{}.{}", codes.back(), suffix));
  return codes;
}

std::vector<std::string> capture_codes(std::string_view category) {
  return refine({"boundary.probe-capture-failed"}, category);
}

// For "worker" the third code is "boundary.probe-capture-failed.dom-snapshot-projection.worker",
// after the two that it extends.
std::vector<std::string> projection_codes(std::string_view detail) {
  return refine(capture_codes("dom-snapshot-projection"), detail);
}

}  // namespace

std::vector<std::string> failure_codes(ProbeFailure failure) {
  // Names every enumerator and has no default, so that a compiler that checks switches can report
  // a new one left out.
  switch (failure) {
    using enum ProbeFailure;
    case BudgetExhausted: return {std::string(code::kProbeBudgetExhausted)};
    case OpenFailed: return {"boundary.probe-open-failed"};
    case ReleaseFailed: return {"boundary.probe-release-failed"};
    case Listener: return capture_codes("listener");
    case DomSnapshotCommand: return capture_codes("dom-snapshot-command");
    case Focus: return capture_codes("focus");
    case AccessibilityCommand: return capture_codes("accessibility-command");
    case AccessibilityProjection: return capture_codes("accessibility-projection");
    case PerformanceCommand: return capture_codes("performance-command");
    case PerformanceProjection: return capture_codes("performance-projection");
    case SnapshotWorker: return projection_codes("worker");
    case SnapshotEnvelope: return projection_codes("snapshot-envelope");
    case DocumentEnvelope: return projection_codes("document-envelope");
    case NodeColumns: return projection_codes("node-columns");
    case NodeAttributeColumn: return projection_codes("node-attribute-column");
    case NodeAttributeRow: return projection_codes("node-attribute-row");
    case NodeAttributeArity: return projection_codes("node-attribute-arity");
    case NodeAttributeNameIndex: return projection_codes("node-attribute-name-index");
    case NodeAttributeValueIndex: return projection_codes("node-attribute-value-index");
    case LayoutColumns: return projection_codes("layout-columns");
    case NodeRelations: return projection_codes("node-relations");
    case AnimationCapacity: return projection_codes("animation-capacity");
  }
  // Getting here is undefined behaviour, so a new enumerator needs its case above.
  std::unreachable();
}

}  // namespace galvertine::page_settle
