#include "runtime/requests/dispatcher.h"

#include <algorithm>
#include <array>
#include <utility>

#include "json/view.h"
#include "runtime/identity.h"
#include "runtime/methods/agent.h"
#include "runtime/methods/navigation.h"
#include "runtime/methods/preflight.h"
#include "runtime/methods/retrieval.h"
#include "runtime/methods/sessions.h"

namespace galvertine::runtime {
namespace {

MethodTask runtime_hello(const MethodCall&) {
  co_return json::Object{
      {"protocolVersion", kProtocolVersion}, {"runtime", kRuntimeName}, {"runtimeVersion", kRuntimeVersion}};
}

MethodTask runtime_shutdown(const MethodCall&) {
  co_return json::Object{{"ok", true}};
}

struct Method {
  std::string_view name;
  MethodTask (*run)(const MethodCall&);
};

constexpr auto kMethods = std::to_array<Method>({
    {"runtime/hello", runtime_hello},
    {kShutdownMethod, runtime_shutdown},
    {"session/start", session_start},
    {"session/attach", session_attach},
    {"session/close", session_close},
    {"session/preflight", session_preflight},
    {"browser/go", browser_go},
    {"agent/run", agent_run},
    {"agent/step", agent_step},
    {"agent/check", agent_check},
    {"agent/extract", agent_extract},
    {"agent/retrieve", agent_retrieve},
});

// Every method that works on a session names it so. One that has lost its browser is told of that, whichever call in
// the method found it out.
Task<RuntimeError> explain_failure(const RuntimeState& state, const json::Value& params, RuntimeError failure) {
  const auto session_id = json::View(params)["sessionId"].string();
  if (!session_id) co_return failure;
  const auto session = state.sessions.get_session(*session_id);
  if (!session) co_return failure;
  co_return co_await explain_session_failure(**session, std::move(failure));
}

}  // namespace

MethodTask dispatch_sdk_method(RuntimeState& state, const protocol::RpcRequest& request,
                               async::CancellationSignal cancellation) {
  if (!request.attachment.empty()) {
    co_return fail(RuntimeError::invalid_params("this runtime method does not accept a raw attachment"));
  }
  const auto method = std::ranges::find(kMethods, request.method, &Method::name);
  if (method == kMethods.end()) co_return fail(RuntimeError::unknown_method(request.method));
  const MethodCall call{.state = state, .params = request.params, .cancellation = std::move(cancellation)};
  auto outcome = co_await method->run(call);
  if (!outcome) co_return fail(co_await explain_failure(state, request.params, std::move(outcome).error()));
  co_return outcome;
}

}  // namespace galvertine::runtime
