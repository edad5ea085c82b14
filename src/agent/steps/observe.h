// A fresh observation of the page. The capture is bracketed by two reads of the document's identity, so that one that
// raced a navigation is thrown away and made again.
#pragma once

#include <memory>
#include <optional>

#include "agent/operation_error.h"
#include "agent/steps/operation_context.h"
#include "agent/steps/perception.h"
#include "base/shared_text.h"
#include "base/time.h"
#include "page_settle/settlement_coordinator.h"

namespace galvertine::agent {

struct ObservationCache {
  std::shared_ptr<const Perception> perception;
  // The snapshot's JSON text, which the request describes the perception with. Its tens of megabytes are let go of once
  // nothing can describe this perception again.
  base::SharedText snapshot;
  // Where the page stood when it was captured at rest. While it still stands there, the perception holds.
  std::optional<page_settle::ActivityMark> settled_at;
};

// Nothing when too little of the operation's time is left for a capture.
OperationTask<std::optional<ObservationCache>> observe_afresh(const OperationContext& context, base::Instant deadline);

// How long an observation may take, so that time is left to decide and to act.
base::Duration observation_budget(base::Duration operation_timeout, base::Duration remaining);

}  // namespace galvertine::agent
