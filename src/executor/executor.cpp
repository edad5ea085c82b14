/*
 * Passes an action to the handler for its type and turns whatever comes back into an ActionResult.
 * Actions on the page go to handlers that share the context, while task updates, endings and
 * unresolved actions are answered on the spot. An ExecutorError from a handler stops at
 * execute_action(), which makes it a failed result.
 */
#include "executor/executor.h"

#include <fmt/format.h>

#include "base/overloaded.h"
#include "base/text.h"
#include "executor/handlers/click.h"
#include "executor/handlers/drag.h"
#include "executor/handlers/execute_code.h"
#include "executor/handlers/navigation.h"
#include "executor/handlers/scroll.h"
#include "executor/handlers/select_option.h"
#include "executor/handlers/type_text.h"

namespace galvertine::executor {
namespace {

constexpr std::size_t kMaxErrorCharacters = 150;

// Gives the branches that need no handler the same return type as the others. The result is taken
// by value so that the coroutine owns it after the branch has returned.
ExecutorTask<ActionResult> answer(ActionResult result) {
  co_return result;
}

// Not a coroutine itself: it returns the handler's task, which may still refer to the context and
// the action, so both must outlive that task. Both endings, Error included, count as success and
// carry their outcome.
ExecutorTask<ActionResult> dispatch(ExecutionContext& context, const actions::ExecutionAction& action,
                                    std::vector<actions::TaskItem>& tasks) {
  return base::match(
      action,  //
      [&](const actions::Click& click) { return execute_click(context, click); },
      [&](const actions::TypeText& typing) { return execute_type_text(context, typing); },
      [&](const actions::Scroll& scroll) { return execute_scroll_into_view(context, scroll); },
      [&](const actions::ScrollViewport& scroll) { return execute_scroll_viewport(context, scroll); },
      [&](const actions::Drag& drag) { return execute_drag(context, drag); },
      [&](const actions::SelectOption& selection) { return execute_select_option(context, selection); },
      [&](const actions::Navigate& navigation) { return execute_navigate(context, navigation); },
      [&](const actions::GoBack&) { return execute_go_back(context); },
      [&](const actions::ExecuteCode& snippet) { return execute_code(context, snippet); },
      [&](const actions::UpdateTasks& update) {
        // Runs while the branch is chosen, before the returned task is awaited.
        tasks = update.tasks;
        return answer({.message = fmt::format("Updated {} tasks", tasks.size()), .success = true});
      },
      [](const actions::Done& done) { return answer({.message = done.reason, .success = true, .outcome = done}); },
      [](const actions::Error& error) { return answer({.message = error.reason, .success = true, .outcome = error}); },
      [](const actions::InvalidAction&) {
        return answer(failed_action_result(
            "The requested action could not be resolved. Re-inspect the current page and choose a visible target."));
      },
      [&](const auto&) {
        // Overload resolution prefers the branches that name a type, so only kinds without one
        // arrive here.
        return answer(failed_action_result(
            fmt::format("Action {} is handled by a different native subsystem", actions::kind_name(action))));
      });
}

}  // namespace

Task<ActionResult> execute_action(ExecutionContext& context, const actions::ExecutionAction& action,
                                  std::vector<actions::TaskItem>& tasks) {
  auto result = co_await dispatch(context, action, tasks);
  if (result) co_return *std::move(result);
  // The limit applies to the error's own text, before the prefix is added.
  co_return failed_action_result(
      fmt::format("Execution error: {}", base::cut_scalars(result.error().text(), kMaxErrorCharacters)));
}

}  // namespace galvertine::executor
