// A whole runtime between a scripted input and a scripted SDK.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "json/writer.h"
#include "runtime/requests/request_loop.h"
#include "support/async_test.h"
#include "support/fake_sdk.h"
#include "support/scripted_input.h"

namespace galvertine::runtime {

class RuntimeTest : public testing::AsyncTest {
 protected:
  RuntimeTest() {
    sdk.on("url", "https://example.test/");
    sdk.on("title", "Example");
  }

  // Puts a session on the page of that id into the table, and answers the session's id.
  std::string add_session(std::string page = "page",
                          protocol::CapabilityMode capability = protocol::CapabilityMode::Agent) {
    const auto session = std::make_shared<Session>();
    session->page = {std::move(page), "Page"};
    session->capability = capability;
    return state.sessions.add(session);
  }

  void send(std::int64_t id, std::string_view method, const json::Object& params = {}) {
    input.send(fmt::format(R"("id":{},"method":"{}","params":{})", id, method, json::to_string(params)));
    run_until_idle();
  }

  void cancel(std::int64_t id) {
    input.send(fmt::format(R"("method":"runtime/cancel","params":{{"id":{}}})", id));
    run_until_idle();
  }

  // Each reply to `id` so far: the result as JSON, or the error as "CODE: message".
  std::vector<std::string> replies_to(std::int64_t id) const {
    std::vector<std::string> texts;
    for (const json::View reply : sdk.replies()) {
      if (reply["id"].int64() != id) continue;
      const json::View error = reply["error"];
      texts.push_back(error.exists() ? fmt::format("{}: {}", *error["code"].string(), *error["message"].string())
                                     : json::to_string(reply["result"].copy()));
    }
    return texts;
  }

  // The reply to a request that needs no time to pass.
  std::string call(std::string_view method, const json::Object& params = {}) {
    send(--last_call_id_, method, params);
    return replies_to(last_call_id_).at(0);
  }

  testing::FakeSdk sdk;
  testing::ScriptedInput input;
  RuntimeState state{sdk.shared_peer()};
  testing::Started<void> serving = start(serve_connection(state, input.reader()));

 private:
  std::int64_t last_call_id_ = -1000;
};

}  // namespace galvertine::runtime
