/*
 * Plays the SDK's side of the protocol for one RpcPeer. The peer writes its frames to Output,
 * which passes them to receive(); there they are sorted into replies, notifications and requests,
 * and each request is recorded before it is answered. scripted_answer() chooses the answer,
 * answer() delivers it now, later or not at all, and deliver() encodes it as a JSON-RPC message
 * and completes the peer's pending request with it.
 */
#include "support/fake_sdk.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

#include "async/spawn.h"
#include "async/timer.h"
#include "json/parse.h"
#include "json/writer.h"
#include "protocol/wire/messages.h"
#include "protocol/wire/transport.h"

namespace galvertine::testing {
namespace {

bool is_cdp_command(json::View params) {
  return params["method"].string() == "send";
}

// The view returned points into `method` or `params`, so it must be copied before they go. A
// "send" with args ["DOM.enable"] is named "DOM.enable"; a request with neither a method nor a
// property in its params keeps its own method, such as "bridge/release".
std::string_view name_of(std::string_view method, json::View params) {
  if (is_cdp_command(params)) return params["args"][0].string_or("send");
  return params["method"].string_or(params["property"].string_or(method));
}

// Reached only when no script matched. The name of a "bridge/root" and the session id of a
// "bridge/createFlatCdpSession" are dereferenced unchecked, so these requests must carry them as
// strings.
SdkAnswer default_answer(const SdkRequest& request) {
  const json::View params = request.params;
  if (request.method == "bridge/release") return json::Object{{"released", params["targets"].elements().size()}};
  if (request.method == "bridge/subscribe") return json::Object{{"subscriptionId", params["subscriptionId"].copy()}};
  if (request.method == "bridge/unsubscribe") return json::Object{{"removed", true}};
  if (request.method == "bridge/root") return protocol::BridgeReference{*params["name"].owned_string(), "Object"};
  if (request.method == "bridge/createFlatCdpSession") {
    return protocol::BridgeReference{*params["sessionId"].owned_string(), "CDPSession"};
  }
  return is_cdp_command(params) ? SdkAnswer(json::Object()) : SdkAnswer();
}

}  // namespace

std::string_view SdkRequest::script() const {
  return arg(0)["source"].string_or(json::View(params)["function"]["source"].string_or(""));
}

SdkAnswer SdkAnswer::parsed(std::string_view json_text) {
  return json::parse(json_text, {.max_depth = protocol::kMaxHeaderDepth}).value();
}

SdkAnswer SdkAnswer::bytes(std::string attachment) {
  // The length is taken before the attachment is moved away. Five bytes give offset 0 and length
  // 5, so the reference spans the whole attachment.
  SdkAnswer answer = json::Object{{"$galvertineBridge", "attachment"}, {"offset", 0}, {"length", attachment.size()}};
  answer.attachment_ = std::move(attachment);
  return answer;
}

SdkAnswer SdkAnswer::error(std::string code, std::string message) {
  SdkAnswer answer;
  answer.error_ = {.code = std::move(code), .message = std::move(message)};
  return answer;
}

// Only sets a flag, on which answer() returns without a reply. The request stays pending until a
// test calls answer() again with an answer that is not held.
SdkAnswer SdkAnswer::hold() {
  SdkAnswer answer;
  answer.is_held_ = true;
  return answer;
}

SdkAnswer SdkAnswer::after(base::Duration delay) const {
  SdkAnswer answer = *this;
  answer.delay_ = delay;
  return answer;
}

class FakeSdk::Output final : public protocol::FrameOutput {
 public:
  explicit Output(FakeSdk& sdk) : sdk_(sdk) {}

  Task<protocol::TransportResult<void>> write(std::vector<protocol::TransportFrame> frames) override {
    // Frames are handled in order inside the write, so an answer without a delay is delivered
    // before the write completes.
    for (const protocol::TransportFrame& frame : frames) sdk_.receive(frame);
    co_return {};
  }

 private:
  // The peer owns this output and can outlive the FakeSdk through shared_peer(), which is why the
  // destructor has to close the peer.
  FakeSdk& sdk_;
};

FakeSdk::FakeSdk() : peer_(std::make_shared<protocol::RpcPeer>(std::make_unique<Output>(*this))) {}

// The peer may live on, but writes nothing once it is closed.
FakeSdk::~FakeSdk() {
  peer_->close(protocol::RpcError::closed("the test has ended"));
}

void FakeSdk::once(std::string name, SdkAnswer answer) {
  single_answers_.emplace_back(std::move(name), std::move(answer));
}

void FakeSdk::on(std::string name, SdkAnswer answer) {
  on(std::move(name), [answer = std::move(answer)](const SdkRequest&) { return answer; });
}

void FakeSdk::on(std::string name, Handler handler) {
  on_any([name = std::move(name), handler = std::move(handler)](const SdkRequest& request) {
    // An empty result for other names lets the search go on to older handlers.
    return request.name == name ? handler(request) : std::nullopt;
  });
}

void FakeSdk::on_any(Handler handler) {
  handlers_.push_back(std::move(handler));
}

void FakeSdk::answer(const SdkRequest& request, SdkAnswer answer) {
  if (answer.is_held_) return;
  if (answer.delay_ == base::Duration::zero()) return deliver(request.id, answer);
  // Takes the id by value, as the caller's request may be gone when the delay ends.
  delayed_answers_.spawn(answer_later(request.id, std::move(answer)));
}

std::vector<SdkRequest> FakeSdk::requests(std::string_view name) const {
  std::vector<SdkRequest> named;
  for (const SdkRequest& request : requests_) {
    if (request.name == name) named.push_back(request);
  }
  return named;
}

SdkRequest FakeSdk::last(std::string_view name) const {
  const std::vector<SdkRequest> named = requests(name);
  if (named.empty()) throw std::out_of_range("the SDK has received no " + std::string(name));
  return named.back();
}

std::vector<std::string> FakeSdk::names() const {
  std::vector<std::string> all;
  for (const SdkRequest& request : requests_) all.push_back(request.name);
  return all;
}

// Flattens the targets of all releases in the order sent: [a, b] and then [c] give a, b, c. A
// target without an id still adds an empty string.
std::vector<std::string> FakeSdk::released() const {
  std::vector<std::string> ids;
  for (const SdkRequest& request : requests("bridge/release")) {
    for (const json::View target : json::View(request.params)["targets"].elements()) {
      ids.emplace_back(target["id"].string_or(""));
    }
  }
  return ids;
}

void FakeSdk::clear_history() {
  requests_.clear();
  notifications_.clear();
  replies_.clear();
}

// A message without a method is a reply to the peer, one with a method but no id is a
// notification, and one with both is a request that needs an answer.
void FakeSdk::receive(const protocol::TransportFrame& frame) {
  const json::Value header = json::parse(frame.header, {.max_depth = protocol::kMaxHeaderDepth}).value();
  const json::View message = header;
  const auto method = message["method"].owned_string();
  if (!method) return replies_.push_back(header);
  if (!message["id"].exists()) return notifications_.push_back(header);

  const SdkRequest request{.id = message["id"].owned_string().value(),
                           .method = *method,
                           .name = std::string(name_of(*method, message["params"])),
                           .target = std::string(message["params"]["target"]["id"].string_or("")),
                           .params = message["params"].copy(),
                           .time = base::now()};
  // Recorded first, so that a handler already finds the request in the history. The answer works
  // from the local copy, because a handler that causes another request may make the vector
  // reallocate.
  requests_.push_back(request);
  answer(request, scripted_answer(request));
}

SdkAnswer FakeSdk::scripted_answer(const SdkRequest& request) {
  const auto single = std::ranges::find(single_answers_, request.name, [](const auto& entry) { return entry.first; });
  if (single != single_answers_.end()) {
    // Copied before the erase, which invalidates the iterator. Only the first match goes, so two
    // once() answers for one name serve two requests in turn.
    const SdkAnswer answer = single->second;
    single_answers_.erase(single);
    return answer;
  }
  // By index, as a handler may add scripts.
  for (std::size_t index = handlers_.size(); index-- > 0;) {
    // A deque keeps its elements in place when one is added at the end, so the running handler
    // stays valid. Handlers it adds are first asked about the next request.
    if (auto answer = handlers_[index](request)) return *std::move(answer);
  }
  return default_answer(request);
}

Task<> FakeSdk::answer_later(std::string id, SdkAnswer answer) {
  co_await async::sleep_for(answer.delay_);
  deliver(id, answer);
}

void FakeSdk::deliver(const std::string& id, const SdkAnswer& answer) {
  // The peer may have closed during a delay or while the request was held.
  if (peer_->is_closed()) return;
  json::Object reply{{"jsonrpc", "2.0"}, {"id", id}};
  // An error takes precedence over a result, and the reply carries just one of them.
  if (answer.error_) {
    reply["error"] = json::Object{{"code", answer.error_->code}, {"message", answer.error_->message}};
  } else {
    reply["result"] = answer.result_;
  }
  // The reply goes through the protocol's own decoder, attachment included, rather than straight
  // to the pending request.
  auto message =
      protocol::decode_message({json::to_string(reply), answer.attachment_}, peer_->answer_forms().get()).value();
  // A response that the decoder leaves unread is read by the peer in a task of its own, so the
  // request may complete after deliver() has returned.
  if (auto* unread = std::get_if<protocol::UnreadResponse>(&message)) {
    auto reading = peer_->start_reading(std::move(*unread));
    if (!reading) ADD_FAILURE() << reading.error().text();
    if (reading) async::spawn_detached(hand_over(peer_, *std::move(reading)));
    return;
  }
  const auto completed = peer_->complete_pending_request(std::get<protocol::RpcResponse>(std::move(message)));
  if (!completed) ADD_FAILURE() << completed.error().text();
}

// Static, with its own share of the peer, so the detached task does not depend on the FakeSdk
// being alive.
Task<> FakeSdk::hand_over(std::shared_ptr<protocol::RpcPeer> peer, protocol::RpcPeer::AnswerInReading answer) {
  const auto handed = co_await peer->hand_over(std::move(answer));
  if (!handed) ADD_FAILURE() << handed.error().text();
}

}  // namespace galvertine::testing
