// What became of one action. A failed action is a result for the model to read, never an error of the operation.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "actions/execution_action.h"

namespace galvertine::executor {

using TerminalOutcome = std::variant<actions::Done, actions::Error>;

struct ActionResult {
  // What the next decision is told.
  std::string message;
  bool success = false;
  // The action was carried out on the page. A scroll that met a boundary succeeds without this.
  bool page_acted = false;
  // Only for the actions that end an operation.
  std::optional<TerminalOutcome> outcome;
};

inline ActionResult failed_action_result(std::string message) {
  return {.message = std::move(message)};
}

inline ActionResult page_acted_result(std::string message) {
  return {.message = std::move(message), .success = true, .page_acted = true};
}

}  // namespace galvertine::executor
