/*
 * Reads an agent action from JSON into the ExecutionAction variant and answers simple questions
 * about it. The constexpr tables describe the format: word tables for the enums, records for the
 * structs, and `kAction`, which picks a record by the "kind" member. The same tables serve the
 * other direction, so to_string() and kind_name() use the spellings that reading accepts.
 * explanation() and primary_target() do not use the tables; they visit the variant and choose by
 * which members a struct has.
 */
#include "actions/execution_action.h"

#include "json/record.h"

namespace galvertine::actions {
namespace {

using json::alternative;
using json::defaulted;
using json::field;
using json::strict_record;

// Each word table serves both reading and to_string(), so changing a word here changes the
// accepted JSON and the printed name together. A new enumerator needs an entry before it can be
// read.
constexpr auto kClickButton = json::words<ClickButton>({{"left", ClickButton::Left}, {"right", ClickButton::Right}});
constexpr auto kScrollDirection = json::words<ScrollDirection>({
    {"down", ScrollDirection::Down},
    {"up", ScrollDirection::Up},
    {"left", ScrollDirection::Left},
    {"right", ScrollDirection::Right},
});
// The amounts stay words: nothing here turns "half" or "page" into a distance.
constexpr auto kScrollAmount = json::words<ScrollAmount>({
    {"small", ScrollAmount::Small},
    {"half", ScrollAmount::Half},
    {"page", ScrollAmount::Page},
    {"end", ScrollAmount::End},
});
// "in_progress" is written with an underscore, unlike the camel-case names of the kinds and fields
// below.
constexpr auto kTaskStatus = json::words<TaskStatus>({
    {"pending", TaskStatus::Pending},
    {"in_progress", TaskStatus::InProgress},
    {"completed", TaskStatus::Completed},
    {"failed", TaskStatus::Failed},
});
constexpr auto kReadScopeMode =
    json::words<ReadScopeMode>({{"element", ReadScopeMode::Element}, {"section", ReadScopeMode::Section}});

// clang-format off
constexpr auto kTaskItem = strict_record<TaskItem>("TaskItem",
    field("id", &TaskItem::id),
    field("title", &TaskItem::title),
    field("status", &TaskItem::status, kTaskStatus));

// Has to stand before `kAction`, whose "readPage" entry uses it for the "scope" field.
constexpr auto kReadScope = strict_record<ExecutionReadScope>("ExecutionReadScope",
    field("target", &ExecutionReadScope::target, read_execution_target),
    field("mode", &ExecutionReadScope::mode, kReadScopeMode));

// The first argument of each alternative is the value of "kind" that selects it, and the field
// names are the JSON spellings: {"kind": "goBack", "reasoning": "..."} becomes a GoBack. Where a
// field has a third argument, that reader or word table interprets the value. Only drag's "deltaX"
// and "deltaY" are declared with defaulted(). A new action needs an entry here as well as a struct
// in the variant, and the struct's member names matter too, because explanation() and
// primary_target() go by them.
constexpr auto kAction = json::tagged_union<ExecutionAction>("ExecutionAction", "kind",
    alternative("click", strict_record<Click>("Click",
        field("reasoning", &Click::reasoning),
        field("target", &Click::target, read_execution_target),
        field("clickCount", &Click::click_count),
        field("button", &Click::button, kClickButton),
        field("offsetX", &Click::offset_x),
        field("offsetY", &Click::offset_y))),
    alternative("typeText", strict_record<TypeText>("TypeText",
        field("reasoning", &TypeText::reasoning),
        field("target", &TypeText::target, read_execution_target),
        field("text", &TypeText::text),
        field("clearFirst", &TypeText::clear_first))),
    alternative("scroll", strict_record<Scroll>("Scroll",
        field("reasoning", &Scroll::reasoning),
        field("target", &Scroll::target, read_execution_target))),
    alternative("scrollViewport", strict_record<ScrollViewport>("ScrollViewport",
        field("reasoning", &ScrollViewport::reasoning),
        field("direction", &ScrollViewport::direction, kScrollDirection),
        field("amount", &ScrollViewport::amount, kScrollAmount),
        field("container", &ScrollViewport::container, read_execution_target))),
    alternative("drag", strict_record<Drag>("Drag",
        field("reasoning", &Drag::reasoning),
        field("target", &Drag::target, read_execution_target),
        field("targetElement", &Drag::target_element, read_execution_target),
        defaulted("deltaX", &Drag::delta_x),
        defaulted("deltaY", &Drag::delta_y))),
    alternative("selectOption", strict_record<SelectOption>("SelectOption",
        field("reasoning", &SelectOption::reasoning),
        field("target", &SelectOption::target, read_execution_target),
        field("value", &SelectOption::value),
        field("values", &SelectOption::values))),
    alternative("navigate", strict_record<Navigate>("Navigate",
        field("reasoning", &Navigate::reasoning),
        field("url", &Navigate::url))),
    alternative("goBack", strict_record<GoBack>("GoBack",
        field("reasoning", &GoBack::reasoning))),
    alternative("updateTasks", strict_record<UpdateTasks>("UpdateTasks",
        field("reasoning", &UpdateTasks::reasoning),
        field("tasks", &UpdateTasks::tasks, kTaskItem))),
    alternative("retrieve", strict_record<Retrieve>("Retrieve",
        field("reasoning", &Retrieve::reasoning),
        field("request", &Retrieve::request))),
    alternative("queryMemory", strict_record<QueryMemory>("QueryMemory",
        field("reasoning", &QueryMemory::reasoning),
        field("question", &QueryMemory::question))),
    alternative("executeCode", strict_record<ExecuteCode>("ExecuteCode",
        field("reasoning", &ExecuteCode::reasoning),
        field("code", &ExecuteCode::code),
        field("targets", &ExecuteCode::targets, read_execution_target))),
    alternative("readPage", strict_record<ReadPage>("ReadPage",
        field("reasoning", &ReadPage::reasoning),
        field("focus", &ReadPage::focus),
        field("scope", &ReadPage::scope, kReadScope),
        field("offset", &ReadPage::offset))),
    alternative("collect", strict_record<Collect>("Collect",
        field("reasoning", &Collect::reasoning),
        field("blockIds", &Collect::block_ids),
        field("blockIdRange", &Collect::block_id_range),
        field("note", &Collect::note),
        field("label", &Collect::label))),
    alternative("done", strict_record<Done>("Done",
        field("reason", &Done::reason),
        field("taskComplete", &Done::task_complete))),
    alternative("error", strict_record<Error>("Error",
        field("reason", &Error::reason))),
    alternative("invalidAction", strict_record<InvalidAction>("InvalidAction",
        field("reason", &InvalidAction::reason))));
// clang-format on

}  // namespace

// Gives the JSON word, so ClickButton::Left becomes "left". The overloads below work the same way,
// each with its own table.
std::string_view to_string(ClickButton button) {
  return kClickButton.name(button);
}

std::string_view to_string(ScrollDirection direction) {
  return kScrollDirection.name(direction);
}

std::string_view to_string(ScrollAmount amount) {
  return kScrollAmount.name(amount);
}

std::string_view to_string(TaskStatus status) {
  return kTaskStatus.name(status);
}

std::string_view to_string(ReadScopeMode mode) {
  return kReadScopeMode.name(mode);
}

// A value that cannot be read is reported through the ReadResult, so callers have to check it
// before they use the action.
json::ReadResult<ExecutionAction> deserialize_execution_action(const json::Value& value) {
  return kAction(value);
}

std::string_view kind_name(const ExecutionAction& action) {
  return kAction.name(action);
}

const std::string& explanation(const ExecutionAction& action) {
  // The lambda's return type has to be spelled out. A deduced type would drop the reference and
  // copy the string, and the function would then return a reference to a temporary. As it is, the
  // reference points into `action` and is valid only as long as that action is alive and
  // unchanged.
  return std::visit(
      [](const auto& kind) -> const std::string& {
        // Done, Error and InvalidAction have `reason`; the other kinds have `reasoning`. A struct
        // with neither does not compile, so a new kind cannot be forgotten here.
        if constexpr (requires { kind.reasoning; }) {
          return kind.reasoning;
        } else {
          return kind.reason;
        }
      },
      action);
}

// The pointer leads into `action` and must not outlive it. Null means that the kind has no single
// target or that an optional one was left out. The check goes by exact member names, so the
// `targets` of ExecuteCode and the target inside the `scope` of ReadPage are not reported, and for
// Drag the result is `target`, not `target_element`.
const ExecutionTarget* primary_target(const ExecutionAction& action) {
  return std::visit(
      [](const auto& kind) -> const ExecutionTarget* {
        // Applies to Click, TypeText, Scroll, Drag and SelectOption, whose target is a plain
        // member, so the pointer is never null for them.
        if constexpr (requires { kind.target; }) return &kind.target;
        // Only ScrollViewport has a container, and it may be empty. The test comes before the
        // dereference, so a scroll without a container gives null.
        if constexpr (requires { kind.container; }) return kind.container ? &*kind.container : nullptr;
        return nullptr;
      },
      action);
}

}  // namespace galvertine::actions
