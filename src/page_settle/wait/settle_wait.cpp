#include "page_settle/wait/settle_wait.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "page_settle/activity/codes.h"
#include "page_settle/wait/settle_budget.h"
#include "page_settle/wait/traced_wait.h"

namespace galvertine::page_settle {
namespace {

using Codes = std::vector<std::string>;

constexpr std::string_view kConvergenceBudgetExhausted = "boundary.convergence-budget-exhausted";

struct Baseline {
  ProbeCapture capture;
  BaselineAge age;
};

base::Deadline settle_deadline(const SettleRequest& request) {
  if (!request.deadline_epoch_ms) return std::nullopt;
  return base::from_now(base::from_millis(base::saturating_sub(*request.deadline_epoch_ms, base::unix_millis())));
}

bool is_stable(const SettleOutcome& outcome) {
  return outcome.status == SettleStatus::Stable && outcome.coverage_known;
}

// Whether nothing happened from the start of one wait to the end of a later one. The counters never go back.
bool is_unchanged(const SettleOutcome& first, const SettleOutcome& last) {
  return first.start_generation == last.end_generation && first.start_watermark == last.end_watermark;
}

void note_failure(SettleOutcome& outcome, const Codes& codes) {
  outcome.mark_coverage_unknown();
  for (const std::string& code : codes) outcome.add_code(code);
}

// A last look at a page that could not be waited for. The code is a page change, so coverage is unknown.
SettleOutcome settle_out_of_budget(SettlementCoordinator& coordinator, const QuietRule& rule, std::string_view code) {
  coordinator.record_page_change(code);
  return check_quiet(coordinator, rule.without_new_hold());
}

class SettleWait {
 public:
  SettleWait(SettlementCoordinator& coordinator, CaptureWindow& window, BoundaryProbe& probe, const QuietRule& rule,
             const SettleBudget& budget, trace_broker::TraceBudget trace_budget)
      : coordinator_(coordinator),
        memory_(window.boundary_memory()),
        probe_(probe),
        rule_(rule),
        budget_(budget),
        traced_wait_(coordinator, window, budget_, trace_budget) {}

  Task<SettleOutcome> run(std::span<const trace_broker::TraceBatch> trace_so_far) {
    for (const auto& batch : trace_so_far) traced_wait_.read_trace(batch);
    auto baseline = co_await establish_baseline();
    SettleOutcome outcome = co_await traced_wait_.settle_with_trace(rule_);
    if (baseline) {
      co_await converge(*std::move(baseline), outcome);
    } else {
      note_failure(outcome, baseline.error());
    }
    outcome.waited_ms = budget_.spent_ms();
    outcome.probe_elapsed_ms = base::to_millis(probe_elapsed_);
    co_return outcome;
  }

 private:
  // A scroll step makes do with the window's last picture. The closing wait takes a new one, and so learns what the
  // page did since; without an earlier picture it cannot know.
  Task<Result<Baseline, Codes>> establish_baseline() {
    if (std::holds_alternative<UnavailableBaseline>(memory_.baseline)) {
      co_return fail(lack_baseline("boundary.capture-baseline-unavailable"));
    }
    std::optional<ProbeCapture> stored;
    if (const auto* capture = std::get_if<ProbeCapture>(&memory_.baseline)) stored = *capture;
    if (stored && !rule_.authoritative) co_return Baseline{*std::move(stored), BaselineAge::Stored};
    if (!stored && rule_.authoritative) co_return fail(lack_baseline("boundary.capture-baseline-missing"));

    auto fresh = co_await take_picture();
    if (!fresh) {
      memory_.baseline = UnavailableBaseline();
      co_return fail(failure_codes(fresh.error()));
    }
    if (stored) probe_.note_host_boundary(*stored, BaselineAge::Stored, *fresh);
    co_return Baseline{*std::move(fresh), BaselineAge::Fresh};
  }

  Codes lack_baseline(std::string_view code) {
    coordinator_.record_page_change(code);
    return {std::string(code)};
  }

  // Goes on from the first quiet wait, whose outcome it extends.
  Task<> converge(Baseline baseline, SettleOutcome& outcome) {
    const QuietRule rule = rule_.without_new_hold();
    SettleOutcome quiet = outcome;
    while (is_stable(quiet) && !budget_.has_ended()) {
      // A picture that cannot be finished in time is given up at the end, and the renderer is still busy with it when
      // the scan goes on.
      if (budget_.time_to_end() < next_picture_estimate()) break;
      auto picture = co_await take_picture();
      if (!picture) {
        merge_settle_outcome(outcome, check_quiet(coordinator_, rule));
        note_failure(outcome, failure_codes(picture.error()));
        co_return;
      }
      const bool changed = probe_.note_host_boundary(baseline.capture, baseline.age, *picture);
      if (budget_.has_ended()) break;

      const SettleOutcome follow_up = co_await await_requests_in_flight();
      merge_settle_outcome(outcome, follow_up);
      if (!is_stable(follow_up)) break;
      if (!changed && is_unchanged(quiet, follow_up)) co_return;
      if (budget_.is_exhausted()) break;

      baseline = {*std::move(picture), BaselineAge::Fresh};
      quiet = co_await traced_wait_.settle_with_trace(rule);
      merge_settle_outcome(outcome, quiet);
    }
    merge_settle_outcome(outcome, settle_out_of_budget(coordinator_, rule, kConvergenceBudgetExhausted));
  }

  // Catches what happened while a picture was being taken.
  Task<SettleOutcome> await_requests_in_flight() {
    SettleOutcome outcome =
        co_await wait_for_quiet(coordinator_, {.authoritative = rule_.authoritative}, budget_.left());
    budget_.spend(outcome.waited_ms);
    co_return outcome;
  }

  Task<Result<ProbeCapture, ProbeFailure>> take_picture() {
    const base::Instant start = base::now();
    auto picture = co_await probe_.open_boundary_probe(memory_, budget_.end());
    last_picture_ = base::elapsed_since(start);
    probe_elapsed_ += last_picture_;
    co_return picture;
  }

  // The last picture of this wait tells how long one takes. On a large page most of it can be the accessibility tree,
  // which the next one may reuse: its time does not count then.
  base::Duration next_picture_estimate() const {
    if (!memory_.accessibility) return last_picture_;
    return last_picture_ - std::min(last_picture_, memory_.accessibility_elapsed);
  }

  SettlementCoordinator& coordinator_;
  BoundaryMemory& memory_;
  BoundaryProbe& probe_;
  QuietRule rule_;
  SettleBudget budget_;
  TracedWait traced_wait_;
  base::Duration probe_elapsed_{};
  base::Duration last_picture_{};
};

}  // namespace

Task<SettleOutcome> run_settle_wait(SettlementCoordinator& coordinator, CaptureWindow& window, BoundaryProbe& probe,
                                    SettleRequest request) {
  const QuietRule rule{.quiet_window = base::from_millis(request.quiet_window_ms),
                       .confirmation_hold = base::from_millis(request.confirmation_hold_ms),
                       .authoritative = request.authoritative};
  base::Deadline deadline = settle_deadline(request);
  if (SettleBudget(request.wait_bound_ms, deadline).is_exhausted()) {
    co_return settle_out_of_budget(coordinator, rule, code::kProbeBudgetExhausted);
  }

  const base::Duration bound = base::from_millis(request.wait_bound_ms);
  co_await window.ensure_open(bound, deadline);
  if (window.deadline()) deadline = base::earlier(*window.deadline(), deadline);
  trace_broker::TraceBudget trace_budget = window.take_trace_budget();
  const auto trace_so_far = co_await window.collect_trace(bound, deadline, trace_budget);

  const SettleBudget budget(request.wait_bound_ms, deadline);
  if (budget.is_exhausted()) co_return settle_out_of_budget(coordinator, rule, code::kProbeBudgetExhausted);
  SettleWait wait(coordinator, window, probe, rule, budget, trace_budget);
  co_return co_await wait.run(trace_so_far);
}

}  // namespace galvertine::page_settle
