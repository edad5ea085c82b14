#include <deque>

#include <fmt/format.h>

#include "agent/action_description.h"
#include "agent/loop/decide_act_loop.h"
#include "base/random.h"
#include "json/view.h"
#include "json/writer.h"
#include "support/async_test.h"
#include "support/log_capture.h"

namespace galvertine::agent {
namespace {

using namespace actions;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The name ends up in both the label and the selector. ScriptedSteps finds its special names in
// the description made from the label, so the name alone decides how the click turns out.
ExecutionAction click(std::string name, std::string reasoning = "") {
  return Click{.reasoning = std::move(reasoning), .target = {.label = name, .selector = "#" + name}};
}

// Sets task_complete, without which the loop rejects a "done" and goes on.
ExecutionAction done() {
  return Done{.reason = "finished", .task_complete = true};
}

// Decides from a script and then with "done". A click on "broken" fails, one on "slow" takes an hour, and one on
// "overlay" covers every target until the next observation. Typing answers with its text, as the executor may. The
// selector of "redrawn" finds an element that does not answer to it before the batch.
class ScriptedSteps final : public Steps {
 public:
  OperationTask<Observation> observe_page(base::Instant, PageHistory history) override {
    histories.push_back(history);
    // A new observation uncovers the targets, so "overlay" affects only the actions after it in
    // the same batch.
    covered_ = false;
    co_return observation;
  }

  OperationTask<Decision> decide_next_actions(const AgentState& state) override {
    // Recorded before the decision is taken, so the first entry is the state that iteration 1
    // decided on, and a final "done" from the empty script has its entry too.
    states.push_back(build_decision_state(state));
    if (decisions.empty()) co_return Decision{.actions = {done()}};
    Decision next = std::move(decisions.front());
    decisions.pop_front();
    co_return next;
  }

  void report_progress(const Progress& report) override {
    // A missing message is written as "-", which tells it apart from an empty one.
    progress.push_back(fmt::format("{} {} {}", report.iteration, report.action, report.message.value_or("-")));
  }

  // The page says that only "#name" takes what is typed into it in the clear.
  Task<bool> shows_typing(const TypeText& typing) override { co_return typing.target.selector == "#name"; }

  Task<std::optional<BrowserTargetProbe>> probe_target(ProbedTarget target, std::optional<base::Duration>,
                                                       const TargetBasis* basis) override {
    // Every target exists, and all of them are hit or covered together. `stands` is answered only
    // when a basis was given to compare with.
    co_return BrowserTargetProbe{.exists = true,
                                 .center_hit = !covered_,
                                 .stands = basis ? std::optional(true) : std::nullopt,
                                 .node_identity = "n:1",
                                 .answers = target.label != "redrawn"};
  }

  // The outcome follows from the description of the action. A failed action also answers "ran" and
  // also costs 0.25, so tests of results and costs need not tell the two apart.
  OperationTask<DispatchOutcome> dispatch_action(const BatchAction& action, base::Instant, AgentState&,
                                                 std::optional<executor::RowReadAgain>) override {
    const std::string name = describe_action(action.action);
    // Sleeps before the call is recorded, so an action cancelled in that time leaves no entry in
    // `calls`.
    if (name.contains("slow")) co_await async::sleep_for(1h);
    // Uses |= because a later action in the batch must not uncover the targets again.
    covered_ |= name.contains("overlay");
    calls.push_back(name);
    co_return DispatchOutcome{
        .outcome = {.success = !name.contains("broken"), .result = name.starts_with("type(") ? "Typed " + name : "ran"},
        .usage = {.cost_usd = 0.25}};
  }

  Task<> begin_action_batch(std::string, std::span<const BatchAction>) override {
    calls.emplace_back("begin");
    co_return;
  }
  void note_action_skip(std::uint64_t ref, std::string_view reason) override {
    calls.push_back(fmt::format("skip {}: {}", ref, reason));
  }
  Task<> finish_batch_observation() override {
    calls.emplace_back("finish");
    co_return;
  }

  std::deque<Decision> decisions;
  // Given to every observation until a test changes it, unlike decisions, which are used up one by
  // one.
  Result<Observation, OperationError> observation = Observation::Made;

  std::vector<PageHistory> histories;
  std::vector<json::Value> states;
  std::vector<std::string> progress;
  // Batch starts, dispatched actions, skips and batch ends share one list, so a test can check
  // their order against each other.
  std::vector<std::string> calls;

 private:
  bool covered_ = false;
};

class Loop : public testing::AsyncTest {
 protected:
  void decide(std::vector<ExecutionAction> batch) { steps.decisions.push_back({.actions = std::move(batch)}); }
  OperationTask<LoopOutcome> loop() { return run_decide_act_loop(steps, options, cancellation); }

  // Iterations count from 1 and the vector from 0. Asking for an iteration that never decided
  // throws, through at().
  json::View state_sent_in(std::size_t iteration) const { return steps.states.at(iteration - 1); }
  // The state carries the records of the iteration before, so results_sent_in(2) shows what
  // iteration 1 led to. A record without a result appears as an empty string and is not left out.
  std::vector<std::string> results_sent_in(std::size_t iteration) const {
    std::vector<std::string> results;
    for (const json::View record : state_sent_in(iteration)["recorded"].elements()) {
      results.emplace_back(record["result"].string_or(""));
    }
    return results;
  }

  ScriptedSteps steps;
  ResolvedAgentOptions options;
  async::CancellationSignal cancellation;
};

TEST_F(Loop, ReportsEachBatchAndPausesBeforeAllButTheFirstAction) {
  // Pins the random pause near the top of its range, so the elapsed time can be compared exactly.
  // Two actions have one pause between them, and that is the whole 1500ms.
  const base::ScopedRandomSource longest_pause([] { return 0.9999; });
  steps.decisions.push_back({.actions = {click("a", "why"), click("b")}, .usage = {.cost_usd = 1}});
  const auto outcome = run(loop());

  EXPECT_TRUE(outcome->stop.success);
  EXPECT_EQ(outcome->stop.reason, "finished");
  EXPECT_EQ(outcome->state.iteration, 2);
  // The decision costs 1 and the two clicks 0.25 each; the final "done" adds nothing.
  EXPECT_EQ(outcome->usage.cost_usd, 1.5);
  EXPECT_EQ(elapsed(), 1500ms);
  EXPECT_THAT(steps.progress, ElementsAre(R"(1 click("a") (+1 more) why)", "2 done -"));
  // The closing "done" opens no batch, so there is only one "begin" and one "finish".
  EXPECT_THAT(steps.calls, ElementsAre("begin", R"(click("a"))", R"(click("b"))", "finish"));
  // The second click was given no reasoning, and its record leaves the member out instead of
  // sending an empty string.
  EXPECT_EQ(json::to_string(steps.states[1]),
            R"({"actionHistory":[],"collected":[],"iteration":2,"recorded":[)"
            R"({"iteration":1,"reasoning":"why","ref":0,"result":"ran","success":true},)"
            R"({"iteration":1,"ref":1,"result":"ran","success":true}],"suppressTasks":false,"tasks":[]})");
}

// A cost limit stops the loop once it is reached, not only when it is passed: at 0.25 a click, a
// limit of 0.5 allows two iterations. It gives the same reason as the iteration limit. With both a
// timeout and an iteration limit of zero, the timeout is the one reported.
TEST_F(Loop, StopsAtEachOfItsLimits) {
  const struct {
    ResolvedAgentOptions options;
    const char* target;
    const char* reason;
    std::uint32_t iterations;
  } cases[] = {
      {{.max_iterations = 0}, "a", "Max iterations reached", 0},
      {{.max_iterations = 2}, "a", "Max iterations reached", 2},
      {{.max_cost_usd = 0}, "a", "Max iterations reached", 0},
      {{.max_cost_usd = 0.5}, "a", "Max iterations reached", 2},
      {{.timeout = 0s, .max_iterations = 0}, "a", "Timeout reached", 0},
      {{.timeout = 1h}, "slow", "Timeout reached", 1},
  };
  for (const auto& limit : cases) {
    options = limit.options;
    // Five clicks are more than any row allows, so the script cannot run dry and end the loop with
    // a "done". Assigning also throws away what the row before left over.
    steps.decisions.assign(5, {.actions = {click(limit.target)}});
    const auto outcome = run(loop());
    EXPECT_FALSE(outcome->stop.success);
    EXPECT_EQ(outcome->stop.reason, limit.reason);
    EXPECT_EQ(outcome->state.iteration, limit.iterations);
  }
  // The options are still those of the last row, with an hour to spare. The reason therefore comes
  // from the observation's answer and not from the clock.
  steps.observation = Observation::TooLittleTime;
  EXPECT_EQ(run(loop())->stop.reason, "Timeout reached");
}

// The loop is started and not run to its end, so that the signal can reach it while the click
// still sleeps its hour.
TEST_F(Loop, CancellationAndAFailedStepAreFailures) {
  decide({click("slow")});
  auto running = start(loop());
  cancellation.signal_cancellation();
  run_until_idle();
  EXPECT_TRUE(std::holds_alternative<Cancelled>(running.result().error()));
  // Neither the click nor a "finish" follows: the click is recorded only after its sleep, and the
  // cancelled batch is not closed.
  EXPECT_THAT(steps.calls, ElementsAre("begin"));

  // The second run needs a fresh signal, as the old one has already been given.
  cancellation = {};
  steps.observation = fail(PerceptionFailure{"blind"});
  EXPECT_EQ(format_operation_error(run(loop()).error()), "native perception failed: blind");
}

// Three batches stop early in three ways. After a failed or an invalid action the rest is skipped
// and the loop decides again; an Error ends the loop itself.
TEST_F(Loop, AFailedOrInvalidActionSkipsTheRestOfItsBatchOnly) {
  decide({click("broken"), click("b")});
  decide({InvalidAction{}, click("c")});
  decide({Error{.reason = "stuck"}, click("d")});
  const auto outcome = run(loop());

  EXPECT_THAT(results_sent_in(2), ElementsAre("ran", "Skipped: an earlier action in the batch failed."));
  EXPECT_EQ(results_sent_in(3).back(), "Skipped: an earlier invalid action stopped the rest of the batch.");
  // The invalid action is recorded as an event, while the click behind it is a skipped action.
  EXPECT_TRUE(state_sent_in(3)["recorded"][0]["event"].is_true());
  EXPECT_TRUE(state_sent_in(3)["recorded"][1]["skipped"].is_true());
  EXPECT_THAT(
      steps.calls,
      ElementsAre("begin", R"(click("broken"))", "skip 1: an earlier action in the batch failed", "finish", "begin",
                  "skip 1: an earlier invalid action stopped the rest of the batch", "finish", "begin"));
  EXPECT_FALSE(outcome->stop.success);
  EXPECT_EQ(outcome->stop.reason, "stuck");
}

// The same typing is run once alone and once behind a failing click, because an action that ran
// and one that was skipped both have to be logged without the text.
TEST_F(Loop, LogsOnlyTheLengthOfATypedTextWhetherItRanOrWasSkipped) {
  const testing::LogCapture logs(logging::LogLevel::Info);
  const ExecutionAction secret = TypeText{.target = {.label = "Password", .selector = "#password"}, .text = "hunter2"};
  decide({secret});
  decide({click("broken"), secret});
  run(loop());

  std::vector<std::string> logged;
  for (const logging::Event& event : logs.events("action")) {
    // A field that the event lacks gives an empty view, which the defaults below turn into "" or
    // "-".
    const auto field = [&](std::string_view key) { return json::View(event.fields.if_contains(key)); };
    logged.push_back(fmt::format("{} {}", field("action").string_or(""), field("result").string_or("-")));
  }
  // The "-" after a typing that ran matters: its result quotes the text, so the result is kept out
  // of the log and not only the text in the description.
  EXPECT_THAT(logged, ElementsAre(R"(type("Password", 7 characters) -)", R"(click("broken") ran)",
                                  R"(type("Password", 7 characters) (skipped) -)", "done finished"));
  // What the service is told keeps the text.
  EXPECT_THAT(results_sent_in(2), ElementsAre(R"(Typed type("Password", "hunter2"))"));
}

// The step's shows_typing() makes the difference. It says yes to "#name" alone, so "Ada" is
// reported in full and the password as 7 characters. The log does not depend on this answer for
// the typing in the test above.
TEST_F(Loop, TellsTheSdkOnlyTheLengthOfWhatIsTypedIntoAPasswordField) {
  decide({TypeText{.target = {.label = "Password", .selector = "#password"}, .text = "hunter2"}, click("a")});
  decide({TypeText{.target = {.label = "Name", .selector = "#name"}, .text = "Ada"}});
  run(loop());

  EXPECT_THAT(steps.progress,
              ElementsAre(R"(1 type("Password", 7 characters) (+1 more) -)", R"(2 type("Name", "Ada") -)", "3 done -"));
}

// In the first batch "overlay" covers everything, so "b" is skipped and "c" dropped with it. In
// the second, "b" is covered again but runs, because it was skipped just before. In the third it
// may be skipped once more. A target that always looks covered is thus still tried every other
// time.
TEST_F(Loop, AChangedTargetIsSkippedButNotTwiceInARow) {
  decide({click("overlay"), click("b"), click("c")});
  decide({click("overlay"), click("b")});
  decide({click("overlay"), click("b")});
  run(loop());

  const std::string changed =
      "Skipped: the page changed after earlier action(s) in this batch — its target is now covered by another element.";
  const std::string advice =
      " The earlier actions did execute; re-inspect the fresh page and decide only the remaining steps.";
  EXPECT_THAT(results_sent_in(2),
              ElementsAre("ran", changed + " 1 more queued action(s) were also dropped." + advice,
                          "Skipped: an earlier action changed the page and invalidated the rest of the batch."));
  EXPECT_THAT(results_sent_in(3), ElementsAre("ran", "ran"));
  // Nothing was queued behind "b" this time, so the sentence about dropped actions is missing.
  EXPECT_THAT(results_sent_in(4), ElementsAre("ran", changed + advice));
}

// What the selector found before the batch was another element, so it tells nothing of the target, which is checked
// against what was perceived of it as it is acted on.
// A container is held to its place alone, whatever it reads.
TEST_F(Loop, AFirstReadOfAnotherElementIsNoGroundToSkip) {
  decide({click("overlay"), click("redrawn")});
  // The container has the same label and answers the probe in the same way as the click above, yet
  // is skipped, since for a container only the covering counts. The batch before skipped nothing,
  // so the rule against two skips in a row does not apply.
  decide({click("overlay"), ScrollViewport{.container = ExecutionTarget{.label = "redrawn", .selector = "#redrawn"}}});
  run(loop());

  EXPECT_THAT(results_sent_in(2), ElementsAre("ran", "ran"));
  EXPECT_THAT(results_sent_in(3),
              ElementsAre("ran",
                          "Skipped: the page changed after earlier action(s) in this batch — its target is now covered "
                          "by another element. The earlier actions did execute; re-inspect the fresh page and decide "
                          "only the remaining steps."));
}

// Each queued decision holds a "done" that does not end the loop: one beside a click, one not
// marked complete, and one beside a Retrieve while no result is expected. The fourth iteration
// ends it with the script's own "done".
TEST_F(Loop, DoneCountsOnlyAloneAndComplete) {
  decide({done(), click("a")});
  decide({Done{.reason = "almost"}});
  decide({done(), Retrieve{}});
  EXPECT_EQ(run(loop())->state.iteration, 4);

  const json::View records = state_sent_in(2)["recorded"];
  EXPECT_EQ(records[0]["action"].string(), "done (skipped)");
  EXPECT_EQ(records[0]["reasoning"].string(), "skipped reason was: finished");
  // The click keeps its place in the batch as its number, although the "done" before it did not
  // run.
  EXPECT_EQ(records[1]["ref"].uint64(), 1);
  EXPECT_THAT(results_sent_in(3),
              ElementsAre("almost",
                          "done rejected — you yourself reported the task is NOT complete. Continue working: almost"));
}

// With a result expected, the "done" that is listed first waits for the retrieve and then ends the
// loop in the same iteration. A retrieve is no batch, so there is no "begin" or "finish" around
// it.
TEST_F(Loop, DoneMayFollowARetrieveWhenAResultIsExpected) {
  options.retrieval = true;
  decide({done(), Retrieve{.request = "price"}});
  EXPECT_EQ(run(loop())->state.iteration, 1);
  EXPECT_THAT(steps.calls, ElementsAre(R"(retrieve("price"))"));
}

TEST_F(Loop, AnnouncesOnlyBatchesAndGivesTheirMessageToTheFirstRecordAlone) {
  const testing::LogCapture logs(logging::LogLevel::Info);
  const UpdateTasks plan{.reasoning = "plan", .tasks = std::vector<TaskItem>(5, {"1", "Buy"})};
  // The first decision has text and no actions: nothing is announced, and the trimmed text becomes
  // the result of a record. In the second, the plan's own reasoning is the message and the text
  // beside it is not used.
  steps.decisions = {{.text = "  pondering  "}, {.actions = {plan, click("a")}, .text = "unused"}};
  run(loop());

  EXPECT_THAT(steps.progress, ElementsAre("2 update_tasks(5 tasks) (+1 more) plan", "3 done -"));
  EXPECT_THAT(results_sent_in(2), ElementsAre("pondering"));
  const json::View records = state_sent_in(3)["recorded"];
  EXPECT_EQ(records[0]["result"].string(), "Updated 5 tasks");
  EXPECT_EQ(records[0]["reasoning"].string(), "plan");
  EXPECT_FALSE(records[1]["reasoning"].has_value());
  // Index 1, because the iteration without actions has already logged an event of its own.
  EXPECT_EQ(json::View(logs.events("action").at(1).fields.if_contains("action")).string(), "update_tasks(5 tasks)");
}

// The click takes exactly as long as the loop may run, so it finishes at the very moment of the
// deadline. The loop then stops before it takes in the outcome, and neither the record nor the
// cost of 0.25 is kept.
TEST_F(Loop, AnActionThatEndsAsTheDeadlinePassesIsNotRecorded) {
  options.timeout = 1h;
  decide({click("slow")});
  const auto outcome = run(loop());

  EXPECT_EQ(outcome->stop.reason, "Timeout reached");
  EXPECT_EQ(elapsed(), 1h);
  EXPECT_THAT(outcome->state.recorded, IsEmpty());
  EXPECT_FALSE(outcome->usage.cost_usd);
}

// Unlike a "done" beside a click, this one may run when a result is expected, and then both
// actions are recorded in iteration 1. Otherwise it is skipped, the tasks are updated, and the
// script's "done" ends the loop in iteration 2.
TEST_F(Loop, ADoneAfterTaskUpdatesRunsLastOnlyWhenAResultIsExpected) {
  const UpdateTasks plan{.tasks = {{"1", "Buy"}}};
  for (const bool result_expected : {true, false}) {
    options.retrieval = result_expected;
    // The script and its records are shared by both rounds, so without this state_sent_in(2) would
    // not be the second state of the second round.
    steps.states.clear();
    decide({done(), plan});
    const auto outcome = run(loop());
    EXPECT_EQ(outcome->state.iteration, result_expected ? 1 : 2);
    if (result_expected) {
      EXPECT_EQ(outcome->state.recorded.size(), 2);
    } else {
      EXPECT_EQ(results_sent_in(2).back(), "Updated 1 tasks");
      EXPECT_EQ(state_sent_in(2)["recorded"][0]["action"].string(), "done (skipped)");
    }
  }
}

TEST_F(Loop, CarriesTasksHistoryAndSearchesAndKnowsWhenThePageIsUntouched) {
  const json::Array before = {"before"};
  const json::Array after = {"after"};
  // Five iterations come of this: a blank answer, a task update, a click that fails, one that
  // succeeds, and the script's "done".
  steps.decisions = {
      {.text = " \n", .history = json::Object{{"turns", 1}}},
      {.actions = {UpdateTasks{.tasks = {{"1", "Buy", TaskStatus::InProgress}}}}},
      {.actions = {click("broken")}, .pending_search_queries = before, .pending_search_queries_after_actions = after},
      {.actions = {click("a")}, .pending_search_queries_after_actions = after},
  };
  run(loop());

  EXPECT_THAT(results_sent_in(1), IsEmpty());
  EXPECT_THAT(results_sent_in(2), ElementsAre("(empty response)"));
  EXPECT_THAT(results_sent_in(3), ElementsAre("Updated 1 tasks"));
  // Holds only right after the task update; one iteration later the tasks are no longer
  // suppressed.
  EXPECT_TRUE(state_sent_in(3)["suppressTasks"].is_true());
  EXPECT_FALSE(state_sent_in(4)["suppressTasks"].is_true());
  // The third decision gave both lists. Its click failed, so the list for before the actions was
  // sent on; the fourth click succeeded, so its list for after them was.
  EXPECT_EQ(state_sent_in(4)["pendingSearchQueries"].copy(), before);
  EXPECT_EQ(state_sent_in(5)["pendingSearchQueries"].copy(), after);
  EXPECT_EQ(state_sent_in(5)["tasks"][0]["status"].string(), "in_progress");
  // Only the first decision gave a history, and it is still sent four iterations later.
  EXPECT_EQ(state_sent_in(5)["history"]["turns"].uint64(), 1);
  using enum PageHistory;
  // One entry per observation. The second and third follow iterations that only talked or updated
  // tasks, so the page is untouched. The failed click still counts as a possible change, and so
  // does the start of the loop.
  EXPECT_THAT(steps.histories, ElementsAre(MayHaveChanged, Untouched, Untouched, MayHaveChanged, MayHaveChanged));
}

}  // namespace
}  // namespace galvertine::agent
