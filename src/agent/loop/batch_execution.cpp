#include "agent/loop/batch_execution.h"

#include <map>
#include <span>

#include <fmt/format.h>

#include "base/random.h"

namespace galvertine::agent {
namespace {

using actions::BatchAction;

constexpr auto kProbeTimeout = 400ms;
// The pause that a person would make before an action.
constexpr auto kShortestPause = 200ms;
constexpr auto kLongestPause = 1500ms;

Task<> pause_between_batches() {
  return async::sleep_for(base::from_millis(base::random_between(kShortestPause.count(), kLongestPause.count())));
}

std::string target_change_text(std::string_view explanation, std::size_t queued) {
  return fmt::format(
      "Skipped: the page changed after earlier action(s) in this batch — {}.{} The earlier actions did execute; "
      "re-inspect the fresh page and decide only the remaining steps.",
      explanation, queued > 0 ? fmt::format(" {} more queued action(s) were also dropped.", queued) : "");
}

class BatchExecution {
 public:
  BatchExecution(LoopContext& loop, const PreparedBatch& batch)
      : loop_(loop), queued_(batch.actions), message_(batch.message) {}

  Task<LoopResult<BatchEnd>> run() {
    CO_TRY(co_await loop_.guard.run(probe_later_targets()));
    while (!queued_.empty()) {
      CO_TRY(loop_.guard.check_cancellation());
      const BatchAction& next = queued_.front();
      queued_ = queued_.subspan(1);
      CO_TRY(co_await run_action(next));
    }
    co_return end_;
  }

 private:
  struct TargetProbeRecord {
    ProbedTarget target;
    TargetBasis basis;
  };

  // Only the actions behind the first browser action can find the page changed. Each later target is read beside the
  // targets of the browser actions before it, which may change what its row reads.
  Task<> probe_later_targets() {
    bool follows_browser_action = false;
    std::vector<TargetPath> earlier;
    for (const auto& [ref, action] : queued_) {
      auto target = probed_target(action);
      if (target && follows_browser_action) {
        target->edited = earlier;
        // One that is not probed is checked against what was perceived of it when it is acted on. So is one whose
        // selector finds an element that does not answer to what was perceived of it: that read is of another
        // element, as a line of an editor that draws another range of its lines into the same nodes for a while. A
        // container is held to its place alone, whatever it reads.
        const bool is_held_to_place = target->place.has_value();
        auto probe = co_await loop_.steps.probe_target(*target, kProbeTimeout, nullptr);
        if (probe && probe->exists && (is_held_to_place || probe->answers == true)) {
          probes_[ref] = {*target, {std::move(*probe), actions::primary_target(action)->label}};
        }
      }
      if (!actions::is_browser_action(action)) continue;
      follows_browser_action = true;
      if (target) earlier.push_back({.selector = target->selector, .host_css_chain = target->host_css_chain});
    }
  }

  Task<LoopResult<>> run_action(const BatchAction& next) {
    if (const auto* update = std::get_if<actions::UpdateTasks>(&next.action)) {
      loop_.state.tasks = update->tasks;
      record(next, {.success = true, .result = fmt::format("Updated {} tasks", update->tasks.size())});
    } else if (const auto* done = std::get_if<actions::Done>(&next.action)) {
      record(next, {.success = true, .result = done->reason});
      if (done->task_complete) co_return fail(StopReason{.reason = done->reason, .success = true});
      reject_done(*done);
    } else if (const auto* error = std::get_if<actions::Error>(&next.action)) {
      record(next, {.success = true, .result = error->reason});
      co_return fail(StopReason{.reason = error->reason});
    } else if (actions::is_any_of<actions::InvalidAction>(next.action)) {
      stop_at_invalid_action();
    } else {
      co_return co_await dispatch(next);
    }
    co_return {};
  }

  Task<LoopResult<>> dispatch(const BatchAction& next) {
    if (actions::is_browser_action(next.action) && loop_.state.has_ever_recorded) {
      CO_TRY(co_await loop_.guard.run(pause_between_batches()));
    }
    std::optional<executor::RowReadAgain> row;
    if (const auto probe = probes_.find(next.ref); probe != probes_.end()) {
      const auto& [target, basis] = probe->second;
      const auto after = CO_TRY(co_await loop_.guard.run(loop_.steps.probe_target(target, std::nullopt, &basis)));
      const auto change = explain_target_change(basis.first, after, next.action);
      if (change && claim_skip_of(target.key())) {
        stop_at_changed_target(next, *change);
        co_return {};
      }
      if (!change && after) row = row_read_again(target, basis.first, *after);
    }

    auto [outcome, usage] = CO_TRY(co_await loop_.guard.run_fallible(
        loop_.steps.dispatch_action(next, loop_.guard.deadline(), loop_.state, std::move(row))));
    loop_.usage += usage;
    const bool succeeded = outcome.success;
    record(next, std::move(outcome));
    if (!succeeded) skip_the_rest(BatchEnd::Disturbed, "an earlier action in the batch failed");
    co_return {};
  }

  // False when the previous iteration skipped the same target.
  bool claim_skip_of(const std::string& target) {
    const auto last = std::exchange(loop_.last_skipped_target, std::nullopt);
    if (last && last->target == target && last->iteration + 1 == loop_.state.iteration) return false;
    loop_.last_skipped_target = SkippedTarget{target, loop_.state.iteration};
    return true;
  }

  void reject_done(const actions::Done& done) {
    end_ = BatchEnd::Disturbed;
    record_event(
        loop_.state, "done",
        {.result = "done rejected — you yourself reported the task is NOT complete. Continue working: " + done.reason});
  }

  void stop_at_invalid_action() {
    record_event(
        loop_.state, "invalid_action",
        {.result =
             "The requested action could not be resolved. Re-inspect the current page and choose a visible target.",
         .reasoning = take_message()});
    skip_the_rest(BatchEnd::InvalidAction, "an earlier invalid action stopped the rest of the batch");
  }

  void stop_at_changed_target(const BatchAction& skipped, std::string_view explanation) {
    record_skipped_action(loop_.state, skipped,
                          {.result = target_change_text(explanation, queued_.size()), .reasoning = take_message()});
    loop_.steps.note_action_skip(skipped.ref, explanation);
    skip_the_rest(BatchEnd::Disturbed, "an earlier action changed the page and invalidated the rest of the batch");
  }

  void skip_the_rest(BatchEnd end, std::string_view reason) {
    end_ = end;
    for (const BatchAction& skipped : std::exchange(queued_, {})) {
      record_skipped_action(loop_.state, skipped, {.result = fmt::format("Skipped: {}.", reason)});
      loop_.steps.note_action_skip(skipped.ref, reason);
    }
  }

  void record(const BatchAction& action, Outcome outcome) {
    outcome.reasoning = take_message();
    record_action_outcome(loop_.state, action, outcome);
  }

  // Only the batch's first record carries its message.
  std::optional<std::string> take_message() { return std::exchange(message_, std::nullopt); }

  LoopContext& loop_;
  std::span<const BatchAction> queued_;
  std::optional<std::string> message_;
  std::map<std::uint64_t, TargetProbeRecord> probes_;
  BatchEnd end_ = BatchEnd::Clean;
};

}  // namespace

Task<LoopResult<BatchEnd>> execute_batch(LoopContext& loop, const PreparedBatch& batch) {
  BatchExecution execution(loop, batch);
  co_return co_await execution.run();
}

}  // namespace galvertine::agent
