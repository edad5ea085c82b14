// Why a picture of the page could not be taken. It never fails a settle wait: it becomes codes in the outcome.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace galvertine::page_settle {

enum class ProbeFailure : std::uint8_t {
  // The probe's CDP session.
  BudgetExhausted,
  OpenFailed,
  ReleaseFailed,

  // A step of the capture.
  Listener,
  DomSnapshotCommand,
  Focus,
  AccessibilityCommand,
  AccessibilityProjection,
  PerformanceCommand,
  PerformanceProjection,

  // The projection of the DOM snapshot: it ran out of time, or found this part of the answer wrong.
  SnapshotWorker,
  SnapshotEnvelope,
  DocumentEnvelope,
  NodeColumns,
  NodeAttributeColumn,
  NodeAttributeRow,
  NodeAttributeArity,
  NodeAttributeNameIndex,
  NodeAttributeValueIndex,
  LayoutColumns,
  NodeRelations,
  AnimationCapacity,
};

// One to three codes, from the general to the particular.
std::vector<std::string> failure_codes(ProbeFailure failure);

}  // namespace galvertine::page_settle
