/*
 * Polls the page after an action until nothing has changed for a whole window, or until the
 * deadline, and reports which of the two came first. One object holds the state of one wait: the
 * time of the last change, which the checks push forward, and the latest coordinator summary and
 * page generations, against which the next readings are compared. Change events and coordinator
 * activity are checked at every poll, the generations once the window seems to have passed.
 */
#include "action_observation/dispatch/quiet_wait.h"

#include "action_observation/dispatch/change_drain.h"
#include "action_observation/shadow/page_probes.h"

namespace galvertine::action_observation {
namespace {

constexpr base::Duration kQuietWindow = 500ms;
constexpr base::Duration kMaxWait = 1500ms;
constexpr base::Duration kPollInterval = 25ms;

double in_millis(base::Duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

class QuietWait {
 public:
  QuietWait(ObservedBatch& batch, const ObservedActionEntry& entry,
            const page_settle::SettlementCoordinator* coordinator)
      : batch_(batch), ref_(entry.ref), target_(collect_target_keys(entry)), coordinator_(coordinator) {}

  Task<action_effects::ActionSettle> run() {
    generations_ = co_await read_generations();
    if (coordinator_) summary_ = coordinator_->read_page_settle_summary();
    const bool went_quiet = co_await poll_until_quiet();
    // This runs after a timeout too, so last_change_ is up to date when quiet_ms is worked out
    // from it.
    const bool stayed_quiet = !co_await anything_changed();
    const bool is_settled = went_quiet && stayed_quiet && !batch_.generations_unavailable;
    co_return action_effects::ActionSettle{
        .quiet_ms = in_millis(is_settled ? kQuietWindow : base::elapsed_since(last_change_)),
        .total_wait_ms = in_millis(base::elapsed_since(start_)),
        .quiet_achieved = is_settled,
    };
  }

 private:
  base::Duration time_left() const { return base::remaining_until(deadline_); }

  bool note_change_if(bool has_changed) {
    if (has_changed) last_change_ = base::now();
    return has_changed;
  }

  Task<bool> poll_until_quiet() {
    while (true) {
      co_await page_changed();
      // Without a coordinator each poll counts as a change, so the window cannot elapse and the
      // wait runs to its deadline.
      note_change_if(!coordinator_ || activity_changed());
      // A last change at 200 ms lets the window pass at 700 ms. One at 1100 ms would need until
      // 1600 ms, so that wait ends unsettled at 1500 ms.
      if (base::elapsed_since(last_change_) >= kQuietWindow && !co_await generations_changed()) {
        if (base::has_passed(deadline_) || !co_await await_two_frames(batch_.session, time_left())) co_return false;
        if (!co_await anything_changed()) co_return true;
      }
      if (base::has_passed(deadline_)) co_return false;
      co_await async::sleep_for(std::min(kPollInterval, time_left()));
    }
  }

  Task<bool> anything_changed() {
    // Both are awaited before the results are combined, so that a change found by one does not
    // skip the other, and each leaves its new reading behind for the next comparison.
    const bool page = co_await page_changed();
    const bool generations = co_await generations_changed();
    co_return (coordinator_ && activity_changed()) || page || generations;
  }

  Task<bool> page_changed() {
    co_return note_change_if(co_await drain_change_log(batch_, ref_, target_, deadline_) > 0);
  }

  bool activity_changed() {
    const auto previous = std::exchange(summary_, coordinator_->read_page_settle_summary());
    return note_change_if(summary_ != previous || !summary_.ready || summary_.pending_count > 0);
  }

  Task<std::optional<PageGenerations>> read_generations() {
    const auto generations = co_await read_page_generations(batch_.session, time_left());
    if (!generations) batch_.generations_unavailable = true;
    co_return generations;
  }

  Task<bool> generations_changed() {
    const auto current = co_await read_generations();
    // A failed read is not a change, but it has set generations_unavailable, which keeps run()
    // from reporting quiet.
    if (!current) co_return false;
    const auto previous = std::exchange(generations_, current);
    co_return note_change_if(current != previous || current->stylesheet_replacements_pending > 0);
  }

  ObservedBatch& batch_;
  const ActionRef ref_;
  const TargetArea target_;
  const page_settle::SettlementCoordinator* const coordinator_;

  // These initialisers use one another, so the order of declaration matters.
  const base::Instant start_ = base::now();
  const base::Instant deadline_ = start_ + kMaxWait;
  base::Instant last_change_ = start_;
  std::optional<PageGenerations> generations_;
  page_settle::PageSettleSummary summary_;
};

}  // namespace

Task<action_effects::ActionSettle> wait_for_quiet(ObservedBatch& batch, const ObservedActionEntry& entry,
                                                  const page_settle::SettlementCoordinator* coordinator) {
  QuietWait wait(batch, entry, coordinator);
  co_return co_await wait.run();
}

}  // namespace galvertine::action_observation
