#include "executor/handlers/execute_code.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "base/text.h"
#include "executor/embedded_scripts.h"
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

struct CodeResult {
  std::string kind;
  std::optional<std::string> value;
};
constexpr auto kCodeResult = json::lenient_record<CodeResult>("CodeResult", json::field("kind", &CodeResult::kind),
                                                              json::field("value", &CodeResult::value));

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
  return fmt::format("async (rawPage, targets) => ({})(rawPage, targets, {})", js::kRunSnippet.text(),
                     json::to_string(code));
}

}  // namespace

ExecutorTask<ActionResult> execute_code(ExecutionContext& context, const actions::ExecuteCode& snippet) {
  if (auto reason = reason_to_refuse(snippet.code)) co_return failed_action_result(*std::move(reason));

  std::vector<OwnedReference> locators;
  for (const actions::ExecutionTarget& target : snippet.targets) {
    OwnedReference locator = CO_TRY(co_await build_target_locator(context, target));
    locators.push_back(std::move(locator));
  }

  const auto reply =
      co_await protocol::bridge_invoke(context.peer, wrap_execute_code_script(snippet.code),
                                       {context.page, json::array_of(locators, protocol::encode_bridge_reference)});
  if (!reply) {
    co_return failed_action_result(
        fmt::format("Code execution error: {}", base::cut_scalars(reply.error().text(), kMaxCodeErrorCharacters)));
  }

  const CodeResult result = CO_TRY(decode_action_result_value<CodeResult>(reply->value.json(), kCodeResult));
  const std::string text = result.kind == "undefined" ? "OK (no return value)" : result.value.value_or("undefined");
  co_return page_acted_result(std::string(base::cut_scalars(text, kMaxResultCharacters)));
}

}  // namespace galvertine::executor
