// What the decision service can ask for. Actions are only ever read, and strictly: an unknown kind, member or word
// fails the action with one message.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "actions/execution_target.h"
#include "json/read.h"

namespace galvertine::actions {

enum class ClickButton { Left, Right };
enum class ScrollDirection { Down, Up, Left, Right };
enum class ScrollAmount { Small, Half, Page, End };
enum class TaskStatus { Pending, InProgress, Completed, Failed };
enum class ReadScopeMode { Element, Section };

// The service's word for each value.
std::string_view to_string(ClickButton button);
std::string_view to_string(ScrollDirection direction);
std::string_view to_string(ScrollAmount amount);
std::string_view to_string(TaskStatus status);
std::string_view to_string(ReadScopeMode mode);

struct TaskItem {
  std::string id;
  std::string title;
  TaskStatus status = TaskStatus::Pending;

  bool operator==(const TaskItem&) const = default;
};

struct ExecutionReadScope {
  ExecutionTarget target;
  ReadScopeMode mode = ReadScopeMode::Element;
};

struct Click {
  std::string reasoning;
  ExecutionTarget target;
  std::uint8_t click_count = 1;
  ClickButton button = ClickButton::Left;
  // Inside the element's box.
  std::optional<double> offset_x;
  std::optional<double> offset_y;
};

struct TypeText {
  std::string reasoning;
  ExecutionTarget target;
  std::string text;
  bool clear_first = false;
};

// Scrolls an element into view.
struct Scroll {
  std::string reasoning;
  ExecutionTarget target;
};

struct ScrollViewport {
  std::string reasoning;
  ScrollDirection direction = ScrollDirection::Down;
  ScrollAmount amount = ScrollAmount::Page;
  // Scrolled instead of the window.
  std::optional<ExecutionTarget> container;
};

struct Drag {
  std::string reasoning;
  ExecutionTarget target;
  // The element to drop onto.
  std::optional<ExecutionTarget> target_element;
  double delta_x = 0;
  double delta_y = 0;
};

struct SelectOption {
  std::string reasoning;
  ExecutionTarget target;
  std::optional<std::string> value;
  // Used instead of `value` when not empty.
  std::optional<std::vector<std::string>> values;
};

struct Navigate {
  std::string reasoning;
  std::string url;
};

struct GoBack {
  std::string reasoning;
};

// Replaces the operation's whole task list.
struct UpdateTasks {
  std::string reasoning;
  std::vector<TaskItem> tasks;
};

struct Retrieve {
  std::string reasoning;
  std::string request;
};

struct QueryMemory {
  std::string reasoning;
  std::string question;
};

struct ExecuteCode {
  std::string reasoning;
  std::string code;
  // Handed to the snippet, in order.
  std::vector<ExecutionTarget> targets;
};

struct ReadPage {
  std::string reasoning;
  std::optional<std::string> focus;
  std::optional<ExecutionReadScope> scope;
  std::uint64_t offset = 0;
};

struct Collect {
  std::string reasoning;
  std::optional<std::vector<std::string>> block_ids;
  // The first and the last id.
  std::optional<std::array<std::string, 2>> block_id_range;
  std::optional<std::string> note;
  std::optional<std::string> label;
};

struct Done {
  std::string reason;
  bool task_complete = false;
};

// Ends the operation.
struct Error {
  std::string reason;
};

// The service had no valid action to give.
struct InvalidAction {
  std::string reason;
};

using ExecutionAction =
    std::variant<Click, TypeText, Scroll, ScrollViewport, Drag, SelectOption, Navigate, GoBack, UpdateTasks, Retrieve,
                 QueryMemory, ExecuteCode, ReadPage, Collect, Done, Error, InvalidAction>;

json::ReadResult<ExecutionAction> deserialize_execution_action(const json::Value& value);

// The action's "kind", such as "typeText".
std::string_view kind_name(const ExecutionAction& action);

// The action's `reasoning`, or its `reason` for the three kinds that have that instead.
const std::string& explanation(const ExecutionAction& action);

template <class... Kinds>
bool is_any_of(const ExecutionAction& action) {
  return (std::holds_alternative<Kinds>(action) || ...);
}

// Whether the action changes the page, or may.
inline bool is_browser_action(const ExecutionAction& action) {
  return is_any_of<Click, TypeText, Scroll, ScrollViewport, Drag, SelectOption, Navigate, GoBack, ExecuteCode>(action);
}

// The element that the action clicks, types into, scrolls, drags or selects in; null when it has none.
const ExecutionTarget* primary_target(const ExecutionAction& action [[clang::lifetimebound]]);

// An action with its position in the decision, by which outcomes and observations refer to it.
struct BatchAction {
  std::uint64_t ref = 0;
  ExecutionAction action;
};

}  // namespace galvertine::actions
