#include "executor/handlers/execute_code.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "base/text.h"
#include "browser_assets/page_scripts.h"
#include "executor/embedded_scripts.h"
#include "executor/input/press_record.h"
#include "executor/page/target_resolution.h"
#include "json/record.h"
#include "json/writer.h"

namespace galvertine::executor {
namespace {

constexpr std::ptrdiff_t kMaxLines = 10;
constexpr std::size_t kMaxCodeErrorCharacters = 500;
constexpr std::size_t kMaxResultCharacters = 2000;

constexpr auto kForbiddenPatterns = std::to_array<std::string_view>(
    {"page.close", "context().close", "browser.close", "page.goto", "page.goBack", "page.goForward", "fetch(",
     "XMLHttpRequest", "WebSocket", "eval(", "new Function", "setTimeout", "setInterval", "import ", "require(", "fs.",
     "child_process", "process.exit"});

// A press or keys that a target's element was found to no longer stand for: at the press, or at the keys.
struct TargetChange {
  std::int64_t target = 0;
  std::string when;
  SeenTarget seen;
};
constexpr auto kTargetChange = json::lenient_record<TargetChange>(
    "TargetChange", json::field("target", &TargetChange::target), json::field("when", &TargetChange::when),
    json::field("seen", &TargetChange::seen, read_seen_target));

// A press on a target's element whose record could not be read, though the document that held it stands: why not.
struct UnconfirmedPress {
  std::int64_t target = 0;
  std::string failure;
};
constexpr auto kUnconfirmedPress =
    json::lenient_record<UnconfirmedPress>("UnconfirmedPress", json::field("target", &UnconfirmedPress::target),
                                           json::field("failure", &UnconfirmedPress::failure));

struct CodeResult {
  std::string kind;
  std::optional<std::string> value;
  std::optional<TargetChange> change;
  std::optional<UnconfirmedPress> unconfirmed;
};
constexpr auto kCodeResult = json::lenient_record<CodeResult>(
    "CodeResult", json::field("kind", &CodeResult::kind), json::field("value", &CodeResult::value),
    json::field("change", &CodeResult::change, kTargetChange),
    json::field("unconfirmed", &CodeResult::unconfirmed, kUnconfirmedPress));

std::optional<std::string> reason_to_refuse(std::string_view code) {
  const std::ptrdiff_t lines = std::ranges::count_if(base::split(code, "\n"), std::not_fn(base::is_blank));
  if (lines > kMaxLines) return fmt::format("Code too long: {} lines (max {})", lines, kMaxLines);
  if (code.contains("//") || code.contains("/*")) return "Comments are not allowed in code snippets";
  for (const std::string_view pattern : kForbiddenPatterns) {
    if (code.contains(pattern)) return fmt::format("Forbidden pattern: \"{}\"", pattern);
  }
  return std::nullopt;
}

std::string wrap_execute_code_script(std::string_view code) {
  return fmt::format("async (rawPage, targets, holds, scripts) => ({})(rawPage, targets, {}, holds, scripts)",
                     js::kRunSnippet.text(), json::to_string(code));
}

// For each target, the element that was held for it and what it was held to, or null.
json::Array holds_of(const std::vector<TargetLocator>& targets) {
  json::Array holds;
  for (const TargetLocator& target : targets) {
    if (!target.held) {
      holds.emplace_back(nullptr);
      continue;
    }
    holds.emplace_back(json::Object{{"element", protocol::encode_bridge_reference(target.held->element)},
                                    {"identity", target.held->identity.check}});
  }
  return holds;
}

// The page scripts by which a snippet's presses and keys on a target are held to it, and its presses confirmed, as a
// click's are, with the words of a failed read that says that the record went with its document.
json::Object holding_scripts(const ExecutionContext& context) {
  static const std::string arm = browser_assets::with_container_symbol(js::kArmClickArrival);
  static const std::string change = browser_assets::with_container_symbol(js::kChangeAsActedOn);
  return with_container_symbol(context, {{"arm", protocol::bridge_function(arm).json()},
                                         {"arrival", protocol::bridge_function(js::kClickArrival).json()},
                                         {"armedHere", protocol::bridge_function(js::kClickArmedHere).json()},
                                         {"change", protocol::bridge_function(change).json()},
                                         {"goneDocument", json::array_of(gone_document_texts())}});
}

// The failure of a snippet that pressed, or sent keys to, a target's element as it stood for the target no more: the
// press was kept from the page, or the keys were not sent, or were sent to another row's element.
ExecutorResult<> changed_in_snippet(const std::vector<TargetLocator>& targets, const TargetChange& change) {
  const auto index = static_cast<std::size_t>(change.target);
  if (change.target < 0 || index >= targets.size() || !targets[index].held) {
    return fail(ExecutorError::unexpected_result("the snippet told of a change in a target that was not held"));
  }
  const TargetIdentity& identity = targets[index].held->identity;
  // A drop target's change is told in its own words.
  const ChangeSeen when = change.when == "keys" ? ChangeSeen::AtKeys : ChangeSeen::AtPress;
  return fail(changed_as_acted_on(identity, when, change.seen, ExecutorError::Cause::TargetChanged));
}

}  // namespace

ExecutorTask<ActionResult> execute_code(ExecutionContext& context, const actions::ExecuteCode& snippet) {
  if (auto reason = reason_to_refuse(snippet.code)) co_return failed_action_result(*std::move(reason));

  std::vector<TargetLocator> targets;
  for (const actions::ExecutionTarget& target : snippet.targets) {
    TargetLocator located = CO_TRY(co_await build_target_locator(context, target));
    targets.push_back(std::move(located));
  }

  const json::Array locators = json::array_of(
      targets, [](const TargetLocator& target) { return protocol::encode_bridge_reference(target.locator); });
  const auto reply =
      co_await protocol::bridge_invoke(context.peer, wrap_execute_code_script(snippet.code),
                                       {context.page, locators, holds_of(targets), holding_scripts(context)});
  if (!reply) {
    co_return failed_action_result(
        fmt::format("Code execution error: {}", base::cut_scalars(reply.error().text(), kMaxCodeErrorCharacters)));
  }

  const CodeResult result = CO_TRY(decode_action_result_value<CodeResult>(reply->value.json(), kCodeResult));
  if (result.change) CO_TRY(changed_in_snippet(targets, *result.change));
  if (result.unconfirmed) co_return fail(unconfirmed_click(result.unconfirmed->failure));
  const std::string text = result.kind == "undefined" ? "OK (no return value)" : result.value.value_or("undefined");
  co_return page_acted_result(std::string(base::cut_scalars(text, kMaxResultCharacters)));
}

}  // namespace galvertine::executor
