#include "executor/handlers/navigation.h"

#include <fmt/format.h>

#include "executor/page/page_calls.h"

namespace galvertine::executor {
namespace {

constexpr std::chrono::milliseconds kLoadTimeout{15000};

json::Object load_options() {
  return {{"waitUntil", "domcontentloaded"}, {"timeout", kLoadTimeout.count()}};
}

ExecutorTask<std::string> read_page_url(ExecutionContext& context) {
  return read_method<std::string>(context, context.page, "url");
}

}  // namespace

ExecutorTask<ActionResult> execute_navigate(ExecutionContext& context, const actions::Navigate& navigation) {
  // The response is of no use, but must be owned to be released.
  CO_TRY(co_await call_for_object(context, context.page, "goto", {navigation.url, load_options()}));
  co_return page_acted_result("Navigated to " + navigation.url);
}

ExecutorTask<ActionResult> execute_go_back(ExecutionContext& context) {
  const std::string before = CO_TRY(co_await read_page_url(context));
  // A call that timed out may have moved the history all the same.
  co_await async::ignore_result(call_for_object(context, context.page, "goBack", {load_options()}));
  const std::string after = CO_TRY(co_await read_page_url(context));

  if (after != before) co_return page_acted_result(fmt::format("Went back to the previous page ({}).", after));
  co_return failed_action_result(
      fmt::format("Could not go back — there is no previous page in the history (still on {}). Choose another action "
                  "from the current page.",
                  after));
}

}  // namespace galvertine::executor
