// The JSON-RPC 2.0 messages in frame headers. The SDK numbers its requests; the runtime names its own "b:<n>".
// Everything here is pure, and safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "json/value.h"
#include "protocol/bridge_value.h"
#include "protocol/rpc_error.h"
#include "protocol/wire/answer_forms.h"
#include "protocol/wire/frame.h"

namespace galvertine::protocol {

// Chrome describes a DOM tree with two levels of JSON for each level of elements.
inline constexpr std::size_t kMaxHeaderDepth = 512;

// The notification by which the SDK forwards the events of its subscriptions.
inline constexpr std::string_view kBridgeEventMethod = "bridge/event";

// An answer this large takes longer to parse than a frame behind it may wait: a snapshot of a large page runs to tens
// of megabytes.
inline constexpr std::size_t kUnreadAnswerBytes = 1024 * 1024;

// Reading the arrays of an answer apart, on the pool, needs all of its text at once: a larger one is read once as it
// arrives, and the text that has been read is let go of, so that it is not held beside all that is read of it.
inline constexpr std::size_t kMaxApartAnswerBytes = 16 * 1024 * 1024;

// In both, absent params are null.
struct RpcRequest {
  std::int64_t id = 0;
  std::string method;
  json::Value params;
  std::string attachment;
};

struct RpcNotification {
  std::string method;
  json::Value params;
  std::string attachment;
  // Of the frame that brought it, for whoever holds many.
  std::size_t frame_bytes = 0;
};

// The SDK's reply to a request of the runtime.
struct RpcResponse {
  std::string id;
  // A Remote error when the SDK refused, and a BridgeWire error when its result is not a bridge value.
  RpcResult<BridgeReply> answer;
  std::size_t frame_bytes = 0;
};

// A reply of kUnreadAnswerBytes or more whose id comes ahead of its result, taken as it came, perhaps before the rest
// of it: its id is known, and its parse is left to whoever can wait for it, so that the frames behind it are not held
// up.
struct UnreadResponse {
  std::string id;
  ExpectedAnswer expected;
  std::shared_ptr<ArrivingFrame> frame;
};

// Events this small are kept as the text of their frames until their turn, which takes several times less room than
// the built event while they wait, and are decoded then, on the thread that handles them: the thread that reads the
// frames only checks them, and so keeps up with a page that floods events.
inline constexpr std::size_t kUndecodedEventBytes = 64 * 1024;

// "bridge/event" notifications without attachment that were checked as they came and left undecoded, one after another
// in the order in which they came. Their headers share one buffer, so that a flood of small events takes little more
// room than its frames did, and crosses from thread to thread and task to task as one message.
class UndecodedEvents {
 public:
  UndecodedEvents() = default;
  // One, whose header decode_message_to_wait() checked.
  explicit UndecodedEvents(std::string header) : headers_(std::move(header)), ends_{headers_.size()} {}

  std::size_t count() const { return ends_.size(); }
  // Of all the headers.
  std::size_t bytes() const { return headers_.size(); }
  std::string_view header(std::size_t index) const;

  // A header of one that was checked, or all those of `later`, go after those held.
  void push(std::string_view header);
  void append(const UndecodedEvents& later);

  // The notification again, as the header decoded when it was checked.
  RpcResult<RpcNotification> decode(std::size_t index) const;

 private:
  std::string headers_;
  // Where each header ends in headers_.
  std::vector<std::size_t> ends_;
};

using IncomingMessage = std::variant<RpcRequest, RpcNotification, RpcResponse, UnreadResponse, UndecodedEvents>;

// A failure is a protocol violation, which ends the connection. The answers that `forms` names are read in their form.
// A reply whose header names its id twice is refused, whatever the two say: the id at its head and the one that a
// reader keeping the last value takes could belong to different requests.
RpcResult<IncomingMessage> decode_message(TransportFrame frame, AnswerForms* forms = nullptr);
// The same, for a frame that will wait for its turn: a "bridge/event" smaller than kUndecodedEventBytes, without
// attachment, is checked without being built and answered as UndecodedEvents of one.
RpcResult<IncomingMessage> decode_message_to_wait(TransportFrame frame, AnswerForms* forms = nullptr);
// The reply whose header is arriving in `frame`, of kUnreadAnswerBytes or more, once the head of the header names it.
// Nothing when that head does not: then the frame is read whole and decoded.
std::optional<UnreadResponse> unread_response_of(const std::shared_ptr<ArrivingFrame>& frame, AnswerForms* forms);
// Reads the header as it arrives, handing the large arrays of a streamed answer whose sink can read them apart to
// `spare_threads`, if given. Any other answer but one that is only checked is read once, its text let go of as it is
// read (see json::parse_once()); so a streamed one that holds what decoding would change fails as a wire error rather
// than being read again whole. Fails as decode_message would have on the same frame, and as the transport did when the
// frame broke off.
RpcResult<RpcResponse> read_response(UnreadResponse unread, json::SpareThreads* spare_threads = nullptr);

std::string encode_request(std::string_view id, std::string_view method, const json::Object& params);
std::string encode_notification(std::string_view method, const json::Object& params);
std::string encode_success(std::int64_t id, const json::Value& result);
std::string encode_failure(std::int64_t id, const RpcErrorBody& error);

}  // namespace galvertine::protocol
