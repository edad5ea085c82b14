// One settle wait, from a step of the page scan until the page is at rest or the time is up.
//
// It takes in the window's trace, pictures the page, and waits for quiet. Since a page can change without an event, it
// then pictures the page again, and goes on waiting and picturing until two pictures agree with no activity between.
#pragma once

#include "async/task.h"
#include "page_settle/boundary/boundary_probe.h"
#include "page_settle/settlement_coordinator.h"
#include "page_settle/wait/capture_window.h"
#include "page_settle/wait/quiet_rule.h"

namespace galvertine::page_settle {

// Opens the window if it is closed, and leaves it open.
Task<SettleOutcome> run_settle_wait(SettlementCoordinator& coordinator, CaptureWindow& window, BoundaryProbe& probe,
                                    SettleRequest request);

}  // namespace galvertine::page_settle
