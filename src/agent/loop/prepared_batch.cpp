#include "agent/loop/prepared_batch.h"

#include <algorithm>

#include <fmt/format.h>

#include "agent/action_description.h"
#include "base/text.h"

namespace galvertine::agent {
namespace {

using namespace actions;

void apply_done_rule(PreparedBatch& batch, bool result_expected) {
  std::vector<BatchAction>& all = batch.actions;
  const auto done = std::ranges::find_if(all, is_any_of<Done>, &BatchAction::action);
  if (all.size() < 2 || done == all.end()) return;

  const auto off_page =
      std::ranges::count_if(all, is_any_of<UpdateTasks, Retrieve, QueryMemory, Collect>, &BatchAction::action);
  if (result_expected && off_page == std::ssize(all) - 1) {
    std::rotate(done, done + 1, all.end());
  } else {
    batch.skipped_done = SkippedDone{.reason = std::get<Done>(done->action).reason, .other_actions = all.size() - 1};
    all.erase(done);
  }
}

std::optional<std::string> batch_message(const ExecutionAction& first, std::string_view decision_text) {
  if (!is_any_of<Done, Error, InvalidAction>(first) && !explanation(first).empty()) return explanation(first);
  if (base::is_blank(decision_text)) return std::nullopt;
  return std::string(base::trim(decision_text));
}

}  // namespace

bool PreparedBatch::has_browser_action() const {
  return std::ranges::any_of(actions, is_browser_action, &BatchAction::action);
}

bool PreparedBatch::has_page_action() const {
  return has_browser_action() || std::ranges::any_of(actions, is_any_of<Done, Error>, &BatchAction::action);
}

bool PreparedBatch::has_task_update() const {
  return std::ranges::any_of(actions, is_any_of<UpdateTasks>, &BatchAction::action);
}

PreparedBatch prepare_batch(std::vector<ExecutionAction> decided, std::string_view decision_text,
                            bool result_expected) {
  PreparedBatch batch;
  for (ExecutionAction& action : decided) batch.actions.push_back({batch.actions.size(), std::move(action)});
  apply_done_rule(batch, result_expected);
  batch.message = batch_message(batch.actions.front().action, decision_text);
  return batch;
}

std::string describe_batch(const PreparedBatch& batch, TypedText typed) {
  const ExecutionAction& action = batch.actions.front().action;
  const std::string first = typed == TypedText::Counted ? describe_action_for_log(action) : describe_action(action);
  return batch.actions.size() == 1 ? first : fmt::format("{} (+{} more)", first, batch.actions.size() - 1);
}

}  // namespace galvertine::agent
