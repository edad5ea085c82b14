#include "protocol/wire/messages.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "json/events.h"
#include "json/parse.h"
#include "json/raw.h"
#include "json/read.h"
#include "json/view.h"
#include "json/writer.h"

namespace galvertine::protocol {
namespace {

constexpr std::string_view kVersion = "2.0";
constexpr std::string_view kBridgeIdPrefix = "b:";

auto violation(std::string text) {
  return fail(RpcError::protocol(std::move(text)));
}

bool is_rpc_id(json::View id) {
  return id.int64() || id.string();
}

bool is_bridge_id(std::string_view id) {
  return id.size() > kBridgeIdPrefix.size() && id.starts_with(kBridgeIdPrefix) &&
         std::ranges::all_of(id.substr(kBridgeIdPrefix.size()), base::is_ascii_digit);
}

RpcResult<IncomingMessage> decode_request(json::Object& header, std::string attachment) {
  const json::View id = json::member(header, "id");
  if (!is_rpc_id(id)) {
    return violation("invalid JSON-RPC request: data did not match any variant of untagged enum RpcId");
  }
  auto method = json::read<std::string>(header.at("method"));
  if (!method) return violation("invalid JSON-RPC request: " + method.error());
  if (!id.int64()) return violation("SDK-originated request IDs must be numeric");
  return RpcRequest{*id.int64(), *std::move(method), json::take(header, "params"), std::move(attachment)};
}

RpcResult<IncomingMessage> decode_notification(json::Object& header, std::string attachment, std::size_t frame_bytes) {
  auto method = json::read<std::string>(header.at("method"));
  if (!method) return violation("invalid JSON-RPC notification: " + method.error());
  return RpcNotification{*std::move(method), json::take(header, "params"), std::move(attachment), frame_bytes};
}

// What the parse of a header noticed of kBridgeWireNames.
using WireNamesMet = std::uint32_t;

// How a header was read.
struct HeaderReading {
  AnswerForm form = AnswerForm::Value;
  // Whether the parse built only as far as the form asks, or handed the result to the sink.
  bool is_cut = false;
  std::shared_ptr<json::ValueSink> streamed_to;
};

json::ParseOptions header_options(const HeaderReading& reading) {
  return {.max_depth = kMaxHeaderDepth,
          .lone_surrogates = json::LoneSurrogates::Replace,
          .watched_names = kBridgeWireNames,
          .max_built_depth = reading.is_cut ? kOutlineBuiltDepth : 0,
          .diverted_member = reading.streamed_to ? "result" : "",
          .diverted_to = reading.streamed_to.get(),
          .counted_outer_name = "id"};
}

HeaderReading reading_for(ExpectedAnswer expected) {
  return {.form = expected.form,
          .is_cut = expected.form == AnswerForm::Outline,
          .streamed_to = expected.form == AnswerForm::Streamed ? std::move(expected.sink) : nullptr};
}

// The form of an answer can be known before it is parsed when the SDK writes the id ahead of the result.
HeaderReading reading_before_parse(std::string_view header, AnswerForms* forms) {
  if (forms == nullptr || forms->is_empty()) return {};
  const auto id = json::raw_string(json::find_leading_raw(header, "id"));
  return reading_for(id ? forms->take(*id) : ExpectedAnswer());
}

// Reads the header again, building all of it.
void read_whole(HeaderReading& reading) {
  reading.is_cut = false;
  // Started again and not finished, the sink's reading is incomplete, and its owner reads the built result instead.
  if (reading.streamed_to) reading.streamed_to->start();
  reading.streamed_to = nullptr;
}

// An answer whose form was not known in time is cut to it now.
void cut_to_form(const HeaderReading& reading, BridgeReply& reply) {
  if (reading.form != AnswerForm::Outline || reading.is_cut) return;
  json::Value result = std::move(reply.value).json();
  json::cut_at_depth(result, kOutlineBuiltDepth - 1);
  reply.value = BridgeValue(std::move(result));
}

RpcResult<BridgeReply> decode_result(json::Value result, WireNamesMet names_met, std::string attachment) {
  return BridgeReply{TRY(decode_bridge_response(std::move(result), names_met)), std::move(attachment)};
}

// Nothing when the reply is neither a success nor a failure. One that claims to be both is a success.
std::optional<RpcResult<BridgeReply>> decode_answer(json::Object& header, WireNamesMet names_met,
                                                    std::string attachment) {
  if (header.contains("result")) {
    return decode_result(json::take(header, "result"), names_met, std::move(attachment));
  }
  const json::View error = json::member(header, "error");
  const auto code = error["code"].owned_string();
  const auto message = error["message"].owned_string();
  if (!code || !message) return std::nullopt;
  RpcErrorBody body{.code = *code, .message = *message};
  if (error["data"].has_value()) body.data.emplace(error["data"].copy());
  return fail(RpcError::remote(std::move(body)));
}

// What decoding a parsed header needs of the rest of its frame.
struct FrameRest {
  std::string attachment;
  std::size_t bytes = 0;
  // The header's text; nothing where it was let go as it was read, and then the id that it names first.
  std::optional<std::string_view> header;
  std::string_view leading_id;

  // The id that a header names first, as the routing of a large answer reads it, and otherwise the one that it names
  // last.
  std::string first_id(const json::Value& last) const {
    if (!header) return std::string(leading_id);
    if (const auto leading = json::raw_string(json::find_leading_raw(*header, "id"))) return std::string(*leading);
    if (const auto* text = last.if_string()) return std::string(*text);
    return json::to_string(last);
  }
};

// An answer streamed to its sink as it arrived cannot be decoded where decoding would change it, once its text is gone.
RpcResult<BridgeReply> unstreamed_answer(WireNamesMet names_met) {
  std::size_t index = 0;
  while ((names_met & (WireNamesMet{1} << index)) == 0) ++index;
  return fail(BridgeWireError{BridgeWireError::Kind::StreamedWireName, fmt::format("\"{}\"", kBridgeWireNames[index])});
}

RpcResult<IncomingMessage> decode_response(json::Object& header, WireNamesMet names_met, HeaderReading reading,
                                           AnswerForms* forms, std::string attachment, std::size_t frame_bytes) {
  auto answer = decode_answer(header, names_met, std::move(attachment));
  if (!answer || !is_rpc_id(json::member(header, "id"))) {
    return violation("invalid JSON-RPC response: data did not match any variant of untagged enum RpcResponse");
  }
  auto id = json::member(header, "id").owned_string();
  if (!id) return violation("SDK responses to bridge calls must use b:<n> IDs");
  if (!is_bridge_id(*id)) return violation("invalid bridge response ID: " + *id);
  if (reading.form == AnswerForm::Value && forms != nullptr) reading.form = forms->take(*id).form;
  if (*answer) cut_to_form(reading, **answer);
  // Still streamed here, the answer was read once and could not be read again whole.
  if (*answer && reading.streamed_to && names_met != 0) *answer = unstreamed_answer(names_met);
  return RpcResponse{*std::move(id), *std::move(answer), frame_bytes};
}

// `parsed` is the header read as `reading` says.
RpcResult<IncomingMessage> decode_value(json::Parsed parsed, const HeaderReading& reading, AnswerForms* forms,
                                        FrameRest rest) {
  json::Object* header = parsed.value.if_object();
  if (header == nullptr) return violation("JSON-RPC header must be an object");
  if (json::member(*header, "jsonrpc").string() != kVersion) return violation("jsonrpc must be exactly 2.0");

  if (!header->contains("method")) {
    if (parsed.outer_name_count > 1) {
      return violation("a response header names its ID twice: " + rest.first_id(header->at("id")));
    }
    return decode_response(*header, parsed.names_met, reading, forms, std::move(rest.attachment), rest.bytes);
  }
  if (header->contains("id")) return decode_request(*header, std::move(rest.attachment));
  return decode_notification(*header, std::move(rest.attachment), rest.bytes);
}

// `parsed` is the header read as `reading` says.
RpcResult<IncomingMessage> decode_parsed(TransportFrame frame, HeaderReading reading, AnswerForms* forms,
                                         Result<json::Parsed, std::string> parsed) {
  if (parsed && (reading.is_cut || reading.streamed_to) && parsed->names_met != 0) {
    // What was not built was not checked either.
    read_whole(reading);
    parsed = json::parse_noting_names(frame.header, header_options(reading));
  }
  if (!parsed) return violation("invalid JSON-RPC header: " + parsed.error());
  const std::size_t frame_bytes = frame.header.size() + frame.attachment.size();
  return decode_value(*std::move(parsed), reading, forms,
                      {.attachment = std::move(frame.attachment), .bytes = frame_bytes, .header = frame.header});
}

// Whether a large answer is parsed once as it arrives, its text let go of as it is read. One that is only to be checked
// is not, since a wrapper in it has it read again whole; nor is one whose sink reads its arrays apart, which needs them
// whole, unless its text is too large to be held beside what is read of it.
bool reads_once(const HeaderReading& reading, const json::ParseOptions& options, std::size_t header_bytes) {
  if (reading.is_cut) return false;
  const bool reads_apart =
      options.spare_threads != nullptr && reading.streamed_to && reading.streamed_to->may_read_apart();
  return !reads_apart || header_bytes > kMaxApartAnswerBytes;
}

RpcResult<RpcResponse> response_of(const UnreadResponse& unread, IncomingMessage message) {
  // A header that names its id twice and has a method is no reply.
  auto* response = std::get_if<RpcResponse>(&message);
  if (response == nullptr) return violation("a response header names its ID twice: " + unread.id);
  return std::move(*response);
}

RpcResult<RpcResponse> read_response_once(UnreadResponse unread, const HeaderReading& reading,
                                          const json::ParseOptions& options) {
  auto parsed = json::parse_once(*unread.frame, options);
  auto attachment = unread.frame->take_attachment();
  if (!attachment) return fail(RpcError::transport(attachment.error().text));
  if (!parsed) return violation("invalid JSON-RPC header: " + parsed.error());
  const std::size_t frame_bytes = unread.frame->header_length() + attachment->size();
  IncomingMessage message =
      TRY(decode_value(*std::move(parsed), reading, nullptr,
                       {.attachment = *std::move(attachment), .bytes = frame_bytes, .leading_id = unread.id}));
  return response_of(unread, std::move(message));
}

RpcResult<IncomingMessage> decode_header(TransportFrame frame, HeaderReading reading, AnswerForms* forms) {
  auto parsed = json::parse_noting_names(frame.header, header_options(reading));
  return decode_parsed(std::move(frame), std::move(reading), forms, std::move(parsed));
}

// The id of a reply of the runtime's own numbering, read from the head of the header.
std::optional<std::string_view> leading_bridge_id(std::string_view header) {
  const auto id = json::raw_string(json::find_leading_raw(header, "id"));
  if (!id || !is_bridge_id(*id)) return std::nullopt;
  return id;
}

// The members of a header that tell a "bridge/event" from the rest, read without building anything: a member given
// twice counts by its last value, as in a decoded header.
class EnvelopeReading final : public json::ValueSink, json::ValueReader, json::ObjectReader {
 public:
  bool is_bridge_event() const {
    return is_object_ && !has_id_ && version_.word == kVersion && method_.word == kBridgeEventMethod;
  }

 private:
  // The last word that a member held, if that was a string.
  struct Word final : json::ValueReader {
    void scalar(const json::Scalar& value) override { word = value.as_string(); }
    json::ArrayReader* array() override { return word.reset(), nullptr; }
    json::ObjectReader* object() override { return word.reset(), nullptr; }
    std::optional<std::string> word;
  };

  json::ValueReader& start() override {
    is_object_ = has_id_ = false;
    version_.word.reset();
    method_.word.reset();
    return *this;
  }
  void finish() override {}
  void scalar(const json::Scalar& /*value*/) override {}
  json::ObjectReader* object() override { return is_object_ = true, this; }
  json::ValueReader* member(std::string_view name) override {
    if (name == "id") has_id_ = true;
    if (name == "jsonrpc") return &version_;
    if (name == "method") return &method_;
    return nullptr;
  }

  bool is_object_ = false;
  bool has_id_ = false;
  Word version_;
  Word method_;
};

// Whether decoding the header would make of it a "bridge/event" notification. The text is checked in full as decoding
// checks it, but nothing of it is built, since the event is decoded in its turn.
bool is_bridge_event(std::string_view header) {
  EnvelopeReading envelope;
  const auto read = json::read_text(header, envelope,
                                    {.max_depth = kMaxHeaderDepth, .lone_surrogates = json::LoneSurrogates::Replace});
  return read && envelope.is_bridge_event();
}

std::string encode_message(const auto& write_members) {
  return json::to_string([&](json::Writer& writer) {
    write_members(writer.begin_object().member("jsonrpc", kVersion));
    writer.end_object();
  });
}

}  // namespace

RpcResult<IncomingMessage> decode_message(TransportFrame frame, AnswerForms* forms) {
  if (frame.header.size() >= kUnreadAnswerBytes) {
    if (const auto id = leading_bridge_id(frame.header)) {
      ExpectedAnswer expected = forms == nullptr ? ExpectedAnswer() : forms->take(*id);
      return UnreadResponse{std::string(*id), std::move(expected), std::make_shared<ArrivingFrame>(std::move(frame))};
    }
  }
  const HeaderReading reading = reading_before_parse(frame.header, forms);
  return decode_header(std::move(frame), reading, forms);
}

RpcResult<IncomingMessage> decode_message_to_wait(TransportFrame frame, AnswerForms* forms) {
  if (frame.header.size() >= kUndecodedEventBytes || !frame.attachment.empty() || !is_bridge_event(frame.header)) {
    return decode_message(std::move(frame), forms);
  }
  return UndecodedEvents(std::move(frame.header));
}

std::string_view UndecodedEvents::header(std::size_t index) const {
  const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
  return std::string_view(headers_).substr(begin, ends_[index] - begin);
}

void UndecodedEvents::push(std::string_view header) {
  headers_.append(header);
  ends_.push_back(headers_.size());
}

void UndecodedEvents::append(const UndecodedEvents& later) {
  const std::size_t offset = headers_.size();
  headers_.append(later.headers_);
  for (const std::size_t end : later.ends_) ends_.push_back(offset + end);
}

RpcResult<RpcNotification> UndecodedEvents::decode(std::size_t index) const {
  const std::string_view text = header(index);
  auto parsed = json::parse_noting_names(text, header_options({}));
  if (!parsed) return violation("invalid JSON-RPC header: " + parsed.error());
  IncomingMessage message = TRY(decode_value(*std::move(parsed), {}, nullptr, {.bytes = text.size(), .header = text}));
  // It was checked as it came, so it decodes as it did then.
  return std::get<RpcNotification>(std::move(message));
}

std::optional<UnreadResponse> unread_response_of(const std::shared_ptr<ArrivingFrame>& frame, AnswerForms* forms) {
  // A head that breaks off inside the id, or before it, names nothing; one that names it names what the whole does.
  const auto id = leading_bridge_id(frame->header_so_far());
  if (!id) return std::nullopt;
  ExpectedAnswer expected = forms == nullptr ? ExpectedAnswer() : forms->take(*id);
  return UnreadResponse{std::string(*id), std::move(expected), frame};
}

RpcResult<RpcResponse> read_response(UnreadResponse unread, json::SpareThreads* spare_threads) {
  HeaderReading reading = reading_for(std::move(unread.expected));
  json::ParseOptions options = header_options(reading);
  options.spare_threads = spare_threads;
  options.text_bytes = unread.frame->header_length();
  const bool once = reads_once(reading, options, unread.frame->header_length());
  if (once) return read_response_once(std::move(unread), reading, options);
  auto parsed = json::parse_noting_names(*unread.frame, options);
  auto frame = unread.frame->take();
  if (!frame) return fail(RpcError::transport(frame.error().text));
  IncomingMessage message = TRY(decode_parsed(*std::move(frame), std::move(reading), nullptr, std::move(parsed)));
  return response_of(unread, std::move(message));
}

std::string encode_request(std::string_view id, std::string_view method, const json::Object& params) {
  return encode_message(
      [&](json::Writer& writer) { writer.member("id", id).member("method", method).member("params", params); });
}

std::string encode_notification(std::string_view method, const json::Object& params) {
  return encode_message([&](json::Writer& writer) { writer.member("method", method).member("params", params); });
}

std::string encode_success(std::int64_t id, const json::Value& result) {
  return encode_message([&](json::Writer& writer) { writer.member("id", id).member("result", result); });
}

std::string encode_failure(std::int64_t id, const RpcErrorBody& error) {
  return encode_message([&](json::Writer& writer) {
    writer.member("id", id).key("error").begin_object();
    writer.member("code", error.code).member("message", error.message).optional_member("data", error.data);
    writer.end_object();
  });
}

}  // namespace galvertine::protocol
