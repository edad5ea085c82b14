// Input: what an SDK writes to standard input. It is also tried as the header of one frame, since a change to a header
// inside a stream would break its length, and as the answer to a request whose result is streamed.
#include <algorithm>
#include <memory>
#include <vector>

#include "base/text.h"
#include "fuzzer.h"
#include "protocol/wire/frame.h"
#include "protocol/wire/messages.h"
#include "support/frame_bytes.h"

namespace galvertine::fuzz {
namespace {

using namespace protocol;

constexpr std::size_t kPrefixBytes = 12;

struct Stream {
  std::vector<std::pair<std::string, std::string>> frames;
  std::optional<std::string> failure;

  bool operator==(const Stream&) const = default;
};

Stream read_stream(std::string_view bytes, std::size_t bytes_per_read) {
  FrameReader reader([&](std::span<char> buffer) {
    const std::size_t count = bytes.copy(buffer.data(), std::min(bytes_per_read, buffer.size()));
    bytes.remove_prefix(count);
    return count;
  });
  Stream stream;
  auto frame = reader.read_frame();
  for (; frame && *frame; frame = reader.read_frame())
    stream.frames.emplace_back((*frame)->header, (*frame)->attachment);
  if (!frame) stream.failure = frame.error().text;
  return stream;
}

void check_reply(const BridgeReply& reply) {
  // A value that was accepted can be sent back and accepted again, unchanged.
  const auto again = decode_bridge_response(reply.value.json());
  REQUIRE(again && again->json() == reply.value.json());
  if (reply.value.kind() == BridgeKind::Reference) REQUIRE(reply.value.reference());
  if (reply.value.kind() != BridgeKind::Attachment) return;
  if (const auto bytes = reply.attached_bytes()) REQUIRE(reply.attachment.contains(*bytes));
}

// A streamed result is accepted as the built one is, and has what it has; else it is built as ever.
void check_streamed(const TransportFrame& frame, const RpcResult<IncomingMessage>& built) {
  AnswerForms forms;
  const auto sink = std::make_shared<Rebuilt>();
  forms.expect("b:1", ExpectedAnswer(sink));
  const auto streamed = decode_message(frame, &forms);
  REQUIRE(streamed.has_value() == built.has_value());
  if (!built || !sink->finished) return;
  const auto& response = std::get<RpcResponse>(*built);
  REQUIRE(response.id == "b:1" && response.answer);
  REQUIRE(std::get<RpcResponse>(*streamed).answer->value.json().is_null());
  REQUIRE(sink->value == response.answer->value.json());
}

// A frame read as it arrives, once the head of its header names an answer, is accepted only as the frame read whole
// is, and reads as it does.
void check_arriving(const TransportFrame& frame, const RpcResult<IncomingMessage>& built) {
  const std::string bytes = testing::frame_bytes(frame);
  FrameReader reader([&, at = std::size_t{0}](std::span<char> buffer) mutable {
    const std::size_t count =
        std::string_view(bytes).substr(at).copy(buffer.data(), std::min<std::size_t>(5, buffer.size()));
    at += count;
    return count;
  });
  const auto head = reader.read_head();
  if (!head || !*head) return;
  const auto arriving = std::make_shared<ArrivingFrame>(**head);
  if (!reader.read_header_into(*arriving, kPrefixBytes * 3)) return;
  auto unread = unread_response_of(arriving, nullptr);
  if (!unread) return;
  REQUIRE(reader.read_rest_into(*arriving));
  const auto read = read_response(*std::move(unread));
  if (!built) return REQUIRE(!read);
  if (!read) return;
  const auto* response = std::get_if<RpcResponse>(&*built);
  REQUIRE(response && response->id == read->id && response->answer.has_value() == read->answer.has_value());
  if (response->answer) REQUIRE(response->answer->value.json() == read->answer->value.json());
}

// A frame left to wait for its turn is accepted and refused as the frame decoded at once is, and an event kept as its
// text decodes in its turn to the same event.
void check_waiting(const TransportFrame& frame, const RpcResult<IncomingMessage>& built) {
  const auto waiting = decode_message_to_wait(frame);
  REQUIRE(waiting.has_value() == built.has_value());
  if (!built) return REQUIRE(waiting.error().text() == built.error().text());
  const auto* undecoded = std::get_if<UndecodedEvents>(&*waiting);
  if (undecoded == nullptr) return REQUIRE(waiting->index() == built->index());
  const auto* event = std::get_if<RpcNotification>(&*built);
  REQUIRE(event && event->method == kBridgeEventMethod && undecoded->count() == 1);
  const auto again = undecoded->decode(0);
  REQUIRE(again && again->params == event->params);
}

void check_message(TransportFrame frame) {
  const auto message = decode_message(frame);
  check_waiting(frame, message);
  check_streamed(frame, message);
  check_arriving(frame, message);
  if (!message) return REQUIRE(base::is_valid_utf8(message.error().text()));
  const auto* response = std::get_if<RpcResponse>(&*message);
  if (response && response->answer) check_reply(*response->answer);
}

}  // namespace

void check_input(std::string_view input) {
  const Stream stream = read_stream(input, input.size());
  REQUIRE(stream == read_stream(input, 5));

  std::size_t framed_bytes = 0;
  for (const auto& [header, attachment] : stream.frames) {
    framed_bytes += kPrefixBytes + header.size() + attachment.size();
    check_message({header, attachment});
  }
  REQUIRE(stream.failure ? framed_bytes < input.size() : framed_bytes == input.size());

  check_message({std::string(input), "attached bytes"});
}

}  // namespace galvertine::fuzz
