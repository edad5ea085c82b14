// The executor's requests to the SDK: method calls, page scripts with typed answers, and objects to own.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "executor/execution_context.h"
#include "executor/executor_error.h"
#include "json/read.h"
#include "protocol/bridge.h"

namespace galvertine::executor {

using protocol::BridgeArgs;
using protocol::BridgeReference;
using protocol::OwnedReference;

// Options for a call that should not wait out Playwright's default time-out for an element that is not there.
json::Object short_timeout_options();

// The input of the scripts that must see into closed shadow roots.
json::Object with_container_symbol(const ExecutionContext& context, json::Object input = {});

// Drops the answer.
ExecutorTask<> invoke_method(ExecutionContext& context, const BridgeReference& target, std::string_view method,
                             BridgeArgs args = {});

// The page's "mouse" or "keyboard".
ExecutorTask<OwnedReference> get_page_property(ExecutionContext& context, std::string_view property);

// Calls a method whose answer, when it is an object, the caller must own; any other answer gives nothing.
ExecutorTask<std::optional<OwnedReference>> call_for_object(ExecutionContext& context, const BridgeReference& target,
                                                            std::string_view method, BridgeArgs args);

// Runs a script through "evaluateHandle" whose answer is an element or something else: the element, for the caller to
// own; any other answer gives nothing, and is let go.
ExecutorTask<std::optional<OwnedReference>> element_from_script(ExecutionContext& context,
                                                                const BridgeReference& target, std::string_view script,
                                                                BridgeArgs args = {});

// Runs a script on the page, a locator or a handle, and drops its answer.
ExecutorTask<> run_script(ExecutionContext& context, const BridgeReference& target, std::string_view script,
                          BridgeArgs args = {});

// These read an answer as a T, with a reader of "json/read.h" where T needs one. An optional T reads null as nothing.
template <class T, class... Reader>
ExecutorResult<T> decode_action_result_value(const json::Value& answer, const Reader&... reader) {
  return map_error(json::read<T>(answer, reader...), [](const std::string&) {
    return ExecutorError::unexpected_result("bridge value did not match the expected action result");
  });
}

template <class T, class... Reader>
ExecutorTask<T> read_method(ExecutionContext& context, const BridgeReference& target, std::string_view method,
                            Reader... reader) {
  const protocol::BridgeReply reply = CO_TRY(co_await protocol::bridge_call(context.peer, target, method));
  co_return decode_action_result_value<T>(reply.value.json(), reader...);
}

template <class T, class... Reader>
ExecutorTask<T> read_script(ExecutionContext& context, const BridgeReference& target, std::string_view script,
                            BridgeArgs args = {}, Reader... reader) {
  const json::Value answer = CO_TRY(co_await protocol::bridge_evaluate(context.peer, target, script, std::move(args)));
  co_return decode_action_result_value<T>(answer, reader...);
}

// What a handle that a page script answered holds, read as `read_script` reads an answer.
template <class T, class... Reader>
ExecutorTask<T> read_handle_value(ExecutionContext& context, const BridgeReference& handle, Reader... reader) {
  const protocol::BridgeReply reply = CO_TRY(co_await protocol::bridge_call(context.peer, handle, "jsonValue"));
  const json::Value answer = CO_TRY(protocol::page_script_answer(reply.value.json()));
  co_return decode_action_result_value<T>(answer, reader...);
}

}  // namespace galvertine::executor
