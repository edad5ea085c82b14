#include "action_observation/dispatch/observed_batch.h"

#include "action_observation/shadow/page_probes.h"

namespace galvertine::action_observation {

void ObservedBatch::file_event(ActionRef ref, ChangeLogEvent event) {
  dispatch_mirror.apply(event);
  evidence.events.push_back({ref, std::move(event)});
}

void ObservedBatch::drain_pending_change_log(ActionRef ref) {
  while (auto event = changes.log().try_receive()) file_event(ref, *std::move(event));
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
