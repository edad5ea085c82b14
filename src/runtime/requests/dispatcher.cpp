#include "runtime/requests/dispatcher.h"

#include <algorithm>
#include <array>
#include <utility>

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

}  // namespace

MethodTask dispatch_sdk_method(RuntimeState& state, const protocol::RpcRequest& request,
                               async::CancellationSignal cancellation) {
  if (!request.attachment.empty()) {
    co_return fail(RuntimeError::invalid_params("this runtime method does not accept a raw attachment"));
  }
  const auto method = std::ranges::find(kMethods, request.method, &Method::name);
  if (method == kMethods.end()) co_return fail(RuntimeError::unknown_method(request.method));
  const MethodCall call{.state = state, .params = request.params, .cancellation = std::move(cancellation)};
  co_return co_await method->run(call);
}

}  // namespace galvertine::runtime
