/*
 * Wraps the bridge's requests for the executor. Each coroutine sends one request through
 * `context.peer`, passes a failure up to its caller, and gives back nothing or an object that the
 * caller then owns. `element_from_script` is built on `call_for_object` and narrows its answer to
 * elements.
 */
#include "executor/page/page_calls.h"

#include <chrono>

namespace galvertine::executor {
namespace {

constexpr std::chrono::milliseconds kShortTimeout{2000};

}  // namespace

json::Object short_timeout_options() {
  // The count is in milliseconds, the unit of Playwright's time-outs, so the option reads 2000.
  return {{"timeout", kShortTimeout.count()}};
}

json::Object with_container_symbol(const ExecutionContext& context, json::Object input) {
  // Overwrites an entry of that name already in `input`.
  input["containerSymbol"] = context.container_symbol;
  return input;
}

ExecutorTask<> invoke_method(ExecutionContext& context, const BridgeReference& target, std::string_view method,
                             BridgeArgs args) {
  CO_TRY(co_await protocol::bridge_call(context.peer, target, method, std::move(args)));
  co_return {};
}

ExecutorTask<OwnedReference> get_page_property(ExecutionContext& context, std::string_view property) {
  protocol::OwnedAnswer answer = CO_TRY(co_await protocol::bridge_get_owning(context.peer, context.page, property));
  // A plain value is a failure here, while `call_for_object` answers it with nothing.
  if (!answer.object) co_return fail(ExecutorError::unexpected_result("bridge property did not return a reference"));
  co_return *std::move(answer.object);
}

ExecutorTask<std::optional<OwnedReference>> call_for_object(ExecutionContext& context, const BridgeReference& target,
                                                            std::string_view method, BridgeArgs args) {
  protocol::OwnedAnswer answer =
      CO_TRY(co_await protocol::bridge_call_owning(context.peer, target, method, std::move(args)));
  co_return std::move(answer.object);
}

ExecutorTask<std::optional<OwnedReference>> element_from_script(ExecutionContext& context,
                                                                const BridgeReference& target, std::string_view script,
                                                                BridgeArgs args) {
  // "evaluateHandle" takes the function first and its argument after it, so {input} becomes
  // {function, input}.
  args.insert(args.begin(), protocol::bridge_function(script));
  std::optional<OwnedReference> answer =
      CO_TRY(co_await call_for_object(context, target, "evaluateHandle", std::move(args)));
  // A script that answers null or a plain object still yields a handle, so the kind decides. A
  // handle of another kind is released when `answer` goes out of scope.
  if (!answer || answer->get().kind != "ElementHandle") co_return std::nullopt;
  co_return answer;
}

ExecutorTask<> run_script(ExecutionContext& context, const BridgeReference& target, std::string_view script,
                          BridgeArgs args) {
  CO_TRY(co_await protocol::bridge_evaluate(context.peer, target, script, std::move(args)));
  co_return {};
}

}  // namespace galvertine::executor
