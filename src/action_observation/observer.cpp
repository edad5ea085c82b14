#include "action_observation/observer.h"

#include <algorithm>

#include "action_observation/dispatch/observed_batch.h"
#include "action_observation/dispatch/quiet_wait.h"
#include "action_observation/dispatch/target_reads.h"
#include "action_observation/log_target.h"
#include "action_observation/report/dump.h"
#include "action_observation/report/seal.h"
#include "action_observation/shadow/page_capture.h"
#include "action_observation/shadow/page_probes.h"
#include "async/pool.h"
#include "logging/log.h"

namespace galvertine::action_observation {
namespace {

constexpr base::Duration kOpenTimeout = 1500ms;

Task<std::unique_ptr<ObservedBatch>> open_batch(const ObservedPage& page) {
  auto session = co_await async::with_timeout(kOpenTimeout, ShadowCdpSession::open(page.peer, page.page));
  if (!session) {
    logging::debug(kLogTarget, "shadow session open timed out");
    co_return nullptr;
  }
  if (!*session) {
    logging::debug(kLogTarget, "shadow session open failed", {{"error", session->error()}});
    co_return nullptr;
  }
  co_return std::make_unique<ObservedBatch>(**std::move(session), page.router);
}

// False when there is no baseline to compare with.
Task<bool> read_start_of_batch(ObservedBatch& batch) {
  BatchEvidence& evidence = batch.evidence;
  batch.loader_id = co_await read_loader_id(batch.session);
  evidence.baseline = co_await capture_shadow_snapshot(batch.session, "baseline");
  if (!evidence.baseline) co_return false;
  evidence.begin_url = (co_await read_page_url(batch.session)).value_or("about:blank");
  evidence.baseline_mirror = co_await seed_mirror(batch.session);
  if (!evidence.baseline_mirror.document()) batch.changes.log().mark_lost_events();
  co_await batch.changes.subscribe(batch.session.reference());
  batch.dispatch_mirror = evidence.baseline_mirror;
  co_return true;
}

Task<> read_end_of_batch(ObservedBatch& batch) {
  BatchEvidence& evidence = batch.evidence;
  // Only the reads around an action look at the page as the events left it, and the report replays the events on the
  // baseline's mirror.
  co_await batch.let_go_of_dispatch_mirror();
  evidence.final_capture = co_await capture_shadow_snapshot(batch.session, "final");
  const bool has_new_document = co_await batch.check_for_new_document();
  evidence.final_url = (co_await read_page_url(batch.session)).value_or(evidence.begin_url);
  if (std::ranges::any_of(evidence.entries, &ObservedActionEntry::scrolls_viewport)) {
    evidence.viewport = co_await read_viewport(batch.session);
  }
  if (evidence.current_action) batch.drain_pending_change_log(*evidence.current_action);
  evidence.has_lost_events = batch.changes.log().has_lost_events();
  co_await batch.changes.close();

  ObservedActionEntry* const last = evidence.current_action ? evidence.find(*evidence.current_action) : nullptr;
  if (last && has_new_document) note_target_lost(*last);
  // In the order of the actions, as each is assessed.
  for (std::size_t at = 0; at < evidence.entries.size(); ++at) {
    ObservedActionEntry& entry = evidence.entries[at];
    if (&entry == last && !entry.has_left_document) co_await read_after_last_action(batch, entry);
    if (needs_typed_value(evidence, at)) {
      entry.typed_value = co_await read_typed_value(batch.session, *entry.target_node_id);
    }
  }
  evidence.failed_reads = batch.session.failed_reads();
}

}  // namespace

ActionObservationV2::ActionObservationV2(ObservedPage page, std::string trace_id)
    : page_(std::move(page)), trace_id_(std::move(trace_id)) {}

ActionObservationV2::~ActionObservationV2() = default;

Task<> ActionObservationV2::begin_action_batch(std::string_view decision_id,
                                               std::span<const actions::BatchAction> batch) {
  batch_.reset();
  finalised_.reset();
  auto entries = make_entries(batch);
  if (entries.empty()) co_return;
  auto opened = co_await open_batch(page_);
  if (!opened) co_return;
  opened->evidence.decision_id = decision_id;
  opened->evidence.entries = std::move(entries);
  if (co_await read_start_of_batch(*opened)) batch_ = std::move(opened);
}

Task<> ActionObservationV2::resolve_action_target(std::uint64_t ref) {
  if (!batch_) co_return;
  batch_->evidence.current_action = ref;
  if (ObservedActionEntry* entry = batch_->evidence.find(ref)) co_await read_before_dispatch(*batch_, *entry);
}

Task<> ActionObservationV2::observe_after_dispatch(std::uint64_t ref, DispatchReport report) {
  ObservedActionEntry* entry = batch_ ? batch_->evidence.find(ref) : nullptr;
  if (!entry) co_return;
  entry->succeeded = !report.failure;
  entry->execution_error = std::move(report.failure);
  entry->arrival_sequence = report.arrival_sequence;
  entry->settle = co_await wait_for_quiet(*batch_, *entry, page_.coordinator.get());
  if (co_await batch_->check_for_new_document()) {
    note_target_lost(*entry);
  } else {
    co_await read_after_dispatch(*batch_, *entry);
  }
}

void ActionObservationV2::note_action_skip(std::uint64_t ref, std::string_view reason) {
  if (ObservedActionEntry* entry = batch_ ? batch_->evidence.find(ref) : nullptr) entry->skip_reason = reason;
}

void ActionObservationV2::abort_action_batch() {
  batch_.reset();
}

Task<> ActionObservationV2::finalize_action_batch() {
  const std::unique_ptr<ObservedBatch> batch = std::move(batch_);
  if (!batch) co_return;
  co_await read_end_of_batch(*batch);
  finalised_ = co_await async::run_on_pool([evidence = std::move(batch->evidence)]() mutable {
    return std::make_shared<const FinalisedBatch>(conclude_batch(std::move(evidence)));
  });
  if (auto path = dump_path()) {
    co_await async::run_on_pool([path = *std::move(path), finalised = finalised_, ids = fresh_identities(trace_id_)] {
      if (const auto sealed = seal_batch(*finalised, ids)) append_dump_line(path, *sealed);
    });
  }
}

std::optional<SealedObservation> ActionObservationV2::seal_action_observation() const {
  return finalised_ ? seal_batch(*finalised_, fresh_identities(trace_id_)) : std::nullopt;
}

std::optional<std::string_view> ActionObservationV2::sealed_decision_id() const {
  return finalised_ ? std::optional<std::string_view>(finalised_->decision_id) : std::nullopt;
}

}  // namespace galvertine::action_observation
