#include "action_observation/dispatch/observed_batch.h"

#include <utility>

#include "action_observation/shadow/page_probes.h"
#include "async/pool.h"
#include "base/memory.h"

namespace galvertine::action_observation {

// An empty mirror knows no node, so an event changes nothing in it.
void ObservedBatch::file_event(ActionRef ref, ChangeLogEvent event) {
  dispatch_mirror.apply(event);
  evidence.events.push_back({ref, std::move(event)});
}

void ObservedBatch::drain_pending_change_log(ActionRef ref) {
  while (auto event = changes.log().try_receive()) file_event(ref, *std::move(event));
}

// The mirror is some 20 MB on a large page: it goes, with what the allocator would keep of it, before the final capture
// is read on top of it.
Task<> ObservedBatch::let_go_of_dispatch_mirror() {
  co_await async::run_on_pool([mirror = std::exchange(dispatch_mirror, DomMirror())]() mutable {
    mirror = DomMirror();
    base::return_free_memory();
  });
}

Task<bool> ObservedBatch::check_for_new_document() {
  auto current = co_await read_loader_id(session);
  const bool is_known = current && loader_id;
  const bool is_new = is_known && current != loader_id;
  if (is_new) {
    evidence.document = DocumentFate::Replaced;
    loader_id = std::move(current);
  } else if (evidence.document != DocumentFate::Replaced) {
    evidence.document = is_known ? DocumentFate::Kept : DocumentFate::Unknown;
  }
  co_return is_new;
}

}  // namespace galvertine::action_observation
