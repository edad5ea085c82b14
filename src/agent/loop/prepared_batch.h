// What the loop makes of a decision's actions before it runs them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "actions/execution_action.h"

namespace galvertine::agent {

// A "done" that came with other actions, whose effect the model cannot have seen.
struct SkippedDone {
  std::string reason;
  std::size_t other_actions = 0;
};

struct PreparedBatch {
  // Never empty.
  std::vector<actions::BatchAction> actions;
  std::optional<SkippedDone> skipped_done;
  // What the model said about the batch.
  std::optional<std::string> message;

  bool has_browser_action() const;
  // A browser action, "done" or "error".
  bool has_page_action() const;
  bool has_task_update() const;
};

// `decided` must not be empty. When a result is expected, a "done" may follow actions that leave the page alone.
PreparedBatch prepare_batch(std::vector<actions::ExecutionAction> decided, std::string_view decision_text,
                            bool result_expected);

// How a text to be typed is told of: quoted, or by its length alone, as where it goes into a field that holds a
// password.
enum class TypedText { Quoted, Counted };

// Such as `click("Save") (+2 more)`, or `type("Password", 12 characters)` for a text that is `Counted`.
std::string describe_batch(const PreparedBatch& batch, TypedText typed);

}  // namespace galvertine::agent
