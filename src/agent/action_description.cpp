#include "agent/action_description.h"

#include <fmt/ranges.h>

#include "base/numbers.h"
#include "base/overloaded.h"
#include "base/text.h"

namespace galvertine::agent {
namespace {

constexpr std::size_t kMaxQuotedScalars = 60;

std::string quote(std::string_view text) {
  const std::string escaped = base::replace_all(base::cut_scalars(text, kMaxQuotedScalars), "\\", "\\\\");
  return fmt::format("\"{}\"", base::replace_all(escaped, "\"", "\\\""));
}

std::string quote_label(std::string_view label, std::string_view tag) {
  return quote(base::trim(base::is_blank(label) ? tag : label));
}

std::string describe_target_label(const actions::ExecutionTarget& target) {
  return quote_label(target.label, target.tag);
}

std::string describe_field_label(const actions::ExecutionTarget& target) {
  return quote_label(target.input_label.value_or(target.label), target.tag);
}

std::string describe(const actions::ScrollViewport& scroll) {
  return fmt::format("scroll_viewport({}, {}{})", to_string(scroll.direction), to_string(scroll.amount),
                     scroll.container ? ", " + describe_target_label(*scroll.container) : "");
}

std::string describe(const actions::Drag& drag) {
  return fmt::format("drag({}{}, {}, {})", describe_target_label(drag.target),
                     drag.target_element ? ", target=" + describe_target_label(*drag.target_element) : "",
                     base::format_decimal(drag.delta_x), base::format_decimal(drag.delta_y));
}

std::string describe(const actions::SelectOption& select) {
  const std::string values = select.values ? fmt::format("{}", fmt::join(*select.values, ",")) : "";
  return fmt::format("select({}, \"{}\")", describe_target_label(select.target), select.value.value_or(values));
}

}  // namespace

std::string describe_action(const actions::ExecutionAction& action) {
  using namespace actions;
  return base::match(
      action, [](const Click& a) { return fmt::format("click({})", describe_target_label(a.target)); },
      [](const TypeText& a) { return fmt::format("type({}, \"{}\")", describe_field_label(a.target), a.text); },
      [](const Scroll& a) { return fmt::format("scroll({})", describe_target_label(a.target)); },
      [](const ScrollViewport& a) { return describe(a); }, [](const Drag& a) { return describe(a); },
      [](const SelectOption& a) { return describe(a); },
      [](const Navigate& a) { return fmt::format("navigate(\"{}\")", a.url); },
      [](const GoBack&) { return std::string("go_back()"); },
      [](const UpdateTasks& a) { return fmt::format("update_tasks({} tasks)", a.tasks.size()); },
      [](const Retrieve& a) { return fmt::format("retrieve({})", quote(a.request)); },
      [](const QueryMemory& a) { return fmt::format("query_memory({})", quote(a.question)); },
      [](const ExecuteCode& a) { return fmt::format("execute_code({} targets)", a.targets.size()); },
      [](const ReadPage& a) {
        return a.scope ? fmt::format("read_page({})", describe_target_label(a.scope->target)) : "read_page";
      },
      [](const Collect&) { return std::string("collect"); }, [](const Done&) { return std::string("done"); },
      [](const Error&) { return std::string("error"); },
      [](const InvalidAction&) { return std::string("invalid_action"); });
}

std::string describe_action_for_log(const actions::ExecutionAction& action) {
  const auto* typing = std::get_if<actions::TypeText>(&action);
  if (typing == nullptr) return describe_action(action);
  return fmt::format("type({}, {} characters)", describe_field_label(typing->target), base::scalar_count(typing->text));
}

}  // namespace galvertine::agent
