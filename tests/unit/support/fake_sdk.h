// A scripted SDK behind a real RpcPeer, in memory. Make it a member of an AsyncTest fixture.
//
//   sdk.on("url", "https://example.test/");                           // every time
//   sdk.once("DOM.enable", SdkAnswer::error("BRIDGE_PAGE_CLOSED"));   // the next time
//   sdk.on("goto", SdkAnswer().after(2s));                            // late, on the simulated clock
//   sdk.on("click", SdkAnswer::hold());                               // until sdk.answer(sdk.last("click"), ...)
//   sdk.on("evaluate", [](const SdkRequest& request) { return request.arg(1).copy(); });
//
// Unscripted requests succeed: release, subscribe and unsubscribe as the SDK would answer them, "bridge/root" and
// "bridge/createFlatCdpSession" with a reference named after the name or session, CDP commands with {}, others with
// null.
#pragma once

#include <concepts>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/spawn.h"
#include "base/time.h"
#include "json/view.h"
#include "protocol/bridge.h"

namespace galvertine::testing {

struct SdkRequest {
  std::string id;
  std::string method;  // such as "bridge/call"
  // What scripts go by: the command of a CDP "send", the method of any other call, the property of a "bridge/get", and
  // otherwise `method`.
  std::string name;
  std::string target;  // the id of the object acted on, if any
  json::Value params;
  base::Instant time;

  json::View arg(std::size_t index) const { return json::View(params)["args"][index]; }
  json::View cdp_params() const { return arg(1); }
  // The source of the function that "evaluate", its like or "bridge/invoke" is to run.
  std::string_view script() const;
};

class SdkAnswer {
 public:
  SdkAnswer() = default;
  // Succeeds with a text, a number, a reference or JSON.
  template <std::convertible_to<protocol::BridgeValue> Value>
  SdkAnswer(Value value) : result_(protocol::BridgeValue(std::move(value)).json()) {}

  static SdkAnswer parsed(std::string_view json_text);
  static SdkAnswer bytes(std::string attachment);
  static SdkAnswer error(std::string code, std::string message = "scripted failure");
  static SdkAnswer hold();

  SdkAnswer after(base::Duration delay) const;

 private:
  friend class FakeSdk;

  json::Value result_;
  std::string attachment_;
  std::optional<protocol::RpcErrorBody> error_;
  bool is_held_ = false;
  base::Duration delay_{};
};

class FakeSdk {
 public:
  // Answering nothing leaves the request to the scripts that were given before.
  using Handler = std::function<std::optional<SdkAnswer>(const SdkRequest&)>;

  FakeSdk();
  ~FakeSdk();

  protocol::RpcPeer& peer() { return *peer_; }
  const std::shared_ptr<protocol::RpcPeer>& shared_peer() { return peer_; }

  // Answers given to once() are used first, in the order given. Among the other scripts the newest wins.
  void once(std::string name, SdkAnswer answer);
  void on(std::string name, SdkAnswer answer);
  void on(std::string name, Handler handler);
  void on_any(Handler handler);

  // Answers a request that was held.
  void answer(const SdkRequest& request, SdkAnswer answer = {});

  // What the runtime has sent, oldest first.
  const std::vector<SdkRequest>& requests() const { return requests_; }
  std::vector<SdkRequest> requests(std::string_view name) const;
  std::size_t count(std::string_view name) const { return requests(name).size(); }
  // Throws when there is none.
  SdkRequest last(std::string_view name) const;
  std::vector<std::string> names() const;
  // The ids named in "bridge/release" requests.
  std::vector<std::string> released() const;
  // Whole messages.
  const std::vector<json::Value>& notifications() const { return notifications_; }
  const std::vector<json::Value>& replies() const { return replies_; }

  // Forgets what was sent, and keeps the scripts.
  void clear_history();

 private:
  class Output;

  void receive(const protocol::TransportFrame& frame);
  SdkAnswer scripted_answer(const SdkRequest& request);
  Task<> answer_later(std::string id, SdkAnswer answer);
  void deliver(const std::string& id, const SdkAnswer& answer);
  static Task<> hand_over(std::shared_ptr<protocol::RpcPeer> peer, protocol::RpcPeer::AnswerInReading answer);

  std::vector<std::pair<std::string, SdkAnswer>> single_answers_;
  std::deque<Handler> handlers_;
  std::vector<SdkRequest> requests_;
  std::vector<json::Value> notifications_;
  std::vector<json::Value> replies_;
  std::shared_ptr<protocol::RpcPeer> peer_;
  async::TaskSet delayed_answers_;
};

}  // namespace galvertine::testing
