/*
 * Checks how JSON from the bridge becomes typed values, and which text comes out when it cannot.
 * Cases are written in a shorthand that is expanded, parsed and decoded, then compared either with
 * the re-encoded JSON or with the exact error message. The later tests build their inputs
 * directly: attachment slices over a fixed payload, page script answers with and without a leading
 * mark, and RPC errors mapped to bridge error codes. No state is shared between tests.
 */
#include "protocol/bridge_value.h"

#include <gmock/gmock.h>

#include "base/text.h"
#include "json/parse.h"
#include "json/writer.h"

namespace galvertine::protocol {
namespace {

// "$" stands for the marker key.
std::string wire(std::string_view text) {
  // The replacement brings its own quotes, so {$:"date"} becomes {"$galvertineBridge":"date"}.
  // Every "$" is replaced, so a case cannot use one for anything else.
  return base::replace_all(text, "$", R"("$galvertineBridge")");
}

Result<BridgeValue, BridgeWireError> decode(std::string_view text) {
  // A case must be valid JSON: value() takes the parse as successful, and only faults of the
  // decoding come back in the Result.
  return decode_bridge_response(json::parse(wire(text)).value());
}

TEST(BridgeValue, EveryKindSurvivesDecoding) {
  // Keys stand in the order in which they are written back, because the round trip is compared as
  // text. The same comparison requires 1.0 to keep its fraction.
  const std::pair<std::string_view, BridgeKind> cases[] = {
      {"null", BridgeKind::Null},
      {"false", BridgeKind::Bool},
      {"1.0", BridgeKind::Number},
      {R"("")", BridgeKind::String},
      {R"([{$:"undefined"}])", BridgeKind::Array},
      {R"({"id":"a","kind":"b"})", BridgeKind::Object},
      {R"({$:"reference","id":"a","kind":"b"})", BridgeKind::Reference},
      {R"({$:"function","source":"f"})", BridgeKind::Function},
      {R"({$:"undefined"})", BridgeKind::Undefined},
      {R"({$:"bigint","value":"1"})", BridgeKind::BigInt},
      {R"({$:"nonFiniteNumber","value":"-Infinity"})", BridgeKind::NonFiniteNumber},
      {R"({$:"attachment","length":2,"offset":1})", BridgeKind::Attachment},
      {R"({$:"date","value":"d"})", BridgeKind::Date},
      {R"({$:"regexp","flags":"g","source":"r"})", BridgeKind::RegExp},
      {R"({$:"error","message":"m","name":"n"})", BridgeKind::Error},
      {R"({$:"error","message":"m","name":"n","stack":"s"})", BridgeKind::Error},
  };
  for (const auto& [text, kind] : cases) {
    const BridgeValue value = decode(text).value();
    EXPECT_EQ(value.kind(), kind) << text;
    EXPECT_EQ(json::to_string(value.json()), wire(text));
  }
}

TEST(BridgeValue, AWrapperLosesItsUnknownKeysUnread) {
  EXPECT_EQ(json::to_string(decode(R"({"a":{$:"undefined","constructor":1}})")->json()),
            wire(R"({"a":{$:"undefined"}})"));
}

TEST(BridgeValue, TheFirstFaultInKeyOrderIsReported) {
  // Plain objects are walked in sorted order, not as written: in the last case "a" comes before
  // "constructor", so the unknown tag x is reported. Within a wrapper, types are checked before
  // emptiness: an empty id with kind 7 fails on kind. An attachment's offset is checked before its
  // length, so 1.0 is reported although length is missing too.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"{$:5}", "invalid bridge wire field: $galvertineBridge must be a string"},
      {R"([1,{$:"Reference"}])", "unknown bridge wire tag: Reference"},
      {R"({$:"reference","kind":"page"})", "invalid bridge wire field: missing id"},
      {R"({$:"reference","id":"","kind":7})", "invalid bridge wire field: kind must be a string"},
      {R"({$:"reference","id":"","kind":""})", "invalid bridge wire field: reference id must not be empty"},
      {R"({$:"reference","id":"a","kind":""})", "invalid bridge wire field: reference kind must not be empty"},
      {R"({$:"attachment","offset":0})", "invalid bridge wire field: length must be a non-negative integer"},
      {R"({$:"attachment","offset":1.0})", "invalid bridge wire field: offset must be a non-negative integer"},
      {R"({$:"nonFiniteNumber","value":"infinity"})", "invalid bridge wire field: invalid non-finite number value"},
      {R"({$:"error","name":"n","message":"m","stack":null})", "invalid bridge wire field: stack must be a string"},
      {R"({"a":{"__proto__":1}})", "forbidden bridge object key: __proto__"},
      {R"({"constructor":1,"a":{$:"x"},"prototype":1})", "unknown bridge wire tag: x"},
  };
  for (const auto& [text, failure] : cases) {
    const auto decoded = decode(text);
    ASSERT_FALSE(decoded) << text;
    EXPECT_EQ(decoded.error().text(), failure);
  }
}

TEST(BridgeReply, HandsOutOnlyBytesInsideItsAttachment) {
  const auto slice = [](std::uint64_t offset, std::uint64_t length) {
    const BridgeReply reply{json::Object{{"$galvertineBridge", "attachment"}, {"offset", offset}, {"length", length}},
                            "0123456789ab"};
    const auto bytes = reply.attached_bytes();
    return bytes ? std::string(*bytes) : bytes.error().text();
  };
  EXPECT_EQ(slice(10, 2), "ab");
  // An offset equal to the size is still valid when no bytes are asked for.
  EXPECT_EQ(slice(12, 0), "");
  EXPECT_EQ(slice(10, 5), "bridge attachment slice 10+5 exceeds 12 available bytes");
  // In 64 bits 2 + UINT64_MAX wraps to 1, which a plain comparison of the sum with 12 would let
  // through.
  EXPECT_EQ(slice(2, UINT64_MAX), "bridge attachment slice 2+18446744073709551615 exceeds 12 available bytes");
}

TEST(PageScriptAnswer, ReadsBackTheJsonTextOfAPageThatWouldGarbleItsAnswer) {
  // The length is given because the text starts with a NUL, at which a plain C string would end:
  // 15 characters and two NULs make 17.
  const std::string mark("\0galvertine-json\0", 17);
  const auto answer = [](json::Value wire) {
    auto read = page_script_answer(std::move(wire));
    return read ? json::to_string(*read) : read.error().text();
  };
  EXPECT_EQ(answer(json::Value(mark + R"({"e":[{"a":1,"__proto__":2,"$galvertineBridge":"reference"}],"x":"y"})")),
            R"({"e":[{"a":1}],"x":"y"})");
  EXPECT_EQ(answer(json::Value(mark + R"("text")")), R"("text")");
  // The mark counts only at the start of an answer that is itself a string; inside an object it is
  // ordinary data.
  EXPECT_EQ(answer(json::Object{{"e", mark}}), R"({"e":"\u0000galvertine-json\u0000"})");
  EXPECT_EQ(answer(json::Value("plain")), R"("plain")");
  EXPECT_THAT(answer(json::Value(mark + "{")), testing::HasSubstr("a page script answered unreadable JSON"));
}

TEST(BridgeErrorCode, ComesOnlyFromTheExactCodeOfARemoteError) {
  const auto code_of = [](std::string code) { return map_bridge_error_code(RpcError::remote({.code = code})); };
  EXPECT_EQ(debug_form(code_of("BRIDGE_FRAME_DETACHED")), "Some(FrameDetached)");
  EXPECT_EQ(text_form(code_of("BRIDGE_CDP_SESSION_DETACHED").value()), "cdp_session_detached");
  EXPECT_EQ(debug_form(code_of("bridge_frame_detached")), "None");
  // The text matches a code's spelling, but the error is a local close and not a remote error, so
  // it maps to nothing.
  EXPECT_EQ(map_bridge_error_code(RpcError::closed("BRIDGE_PAGE_CLOSED")), std::nullopt);
}

}  // namespace
}  // namespace galvertine::protocol
