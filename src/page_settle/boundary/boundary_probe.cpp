#include "page_settle/boundary/boundary_probe.h"

#include "async/pool.h"
#include "base/memory.h"
#include "page_settle/boundary/probe_session.h"

namespace galvertine::page_settle {

Task<Result<ProbeCapture, ProbeFailure>> BoundaryProbe::open_boundary_probe(BoundaryMemory& memory,
                                                                            base::Instant deadline) {
  auto picture = co_await capture(memory, deadline);
  // The picture's readings, tens of megabytes on a large page, have been freed on the pool. The allocator would keep
  // their pages, and the next picture's readings, or a scan's text, would be held on top of them. They go back to the
  // system off the loop, and nothing waits for that.
  async::PoolHandle::current().post(base::return_free_memory);
  if (picture) {
    memory.baseline = *picture;
  } else {
    coordinator_.record_page_change(failure_codes(picture.error()));
  }
  co_return picture;
}

Task<Result<ProbeCapture, ProbeFailure>> BoundaryProbe::capture(BoundaryMemory& memory, base::Instant deadline) {
  ProbeSession session(peer_, deadline);
  if (!session.has_time_left()) co_return fail(ProbeFailure::BudgetExhausted);
  if (!co_await session.open(page_)) co_return fail(ProbeFailure::OpenFailed);

  // The cache stays empty from here on, unless everything succeeds and the page holds still meanwhile.
  const BoundaryCounters counters = coordinator_.read_boundary_counters();
  CaptureInputs inputs{.cached_accessibility = std::exchange(memory.accessibility, std::nullopt),
                       .boundary_counters = counters,
                       .animation_epoch = coordinator_.animation_epoch(),
                       .registry_animated_nodes = coordinator_.animated_nodes()};
  CapturedState state = CO_TRY(co_await capture_probe_state(session, std::move(inputs)));
  const bool held_still = coordinator_.read_boundary_counters() == counters;
  if (!co_await session.release()) co_return fail(ProbeFailure::ReleaseFailed);
  if (held_still) {
    memory.accessibility = std::move(state.accessibility);
    memory.accessibility_elapsed = state.accessibility_elapsed;
  }
  co_return std::move(state.capture);
}

}  // namespace galvertine::page_settle
