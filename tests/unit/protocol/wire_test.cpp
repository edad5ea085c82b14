/*
 * Checks the wire format from its bytes up to whole JSON-RPC messages. A FrameReader turns bytes
 * into frames, and decode_message turns the header of a frame into a request, a notification or a
 * response. Small events and large answers can be set aside first and finished later by decode or
 * read_response, and the tests hold that path to the same outcome as decoding at once, save where
 * a very large text is let go of while it is read. An AnswerForms says, by request ID, how an
 * answer is to be built, and its entry is used up when that answer is decoded. The last tests
 * cover answers that are parsed while another thread still receives them, and the text of written
 * messages.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "base/file_descriptor.h"
#include "json/writer.h"
#include "protocol/wire/frame.h"
#include "protocol/wire/messages.h"
#include "support/frame_bytes.h"

namespace galvertine::protocol {
namespace {

using namespace std::string_literals;
using testing::frame_bytes;
using ::testing::StartsWith;

// The reader owns the bytes and gives out at most bytes_per_read of them at a call, so a test
// decides where reads are cut. Once they run out it returns 0, which stands for the end of the
// stream.
FrameReader reader_of(std::string bytes, std::size_t bytes_per_read) {
  return FrameReader([bytes = std::move(bytes), bytes_per_read](std::span<char> buffer) mutable {
    const std::size_t count = bytes.copy(buffer.data(), std::min(bytes_per_read, buffer.size()));
    bytes.erase(0, count);
    return count;
  });
}

TEST(Frame, IsReadHoweverTheBytesAreSplit) {
  const std::string large(70'000, 'x');
  for (const std::size_t bytes_per_read : {7, 1'000'000}) {
    // A frame is the magic, two big-endian lengths of four bytes each for header and attachment,
    // and then the two bodies. The bytes 0, 1, 0x11, 0x70 give 65536 + 4464 = 70000. The header
    // "7" is a literal of its own because a digit right after \0 would become part of that octal
    // escape.
    FrameReader reader =
        reader_of("GVR1\0\0\0\2\0\1\x11\x70{}"s + large + "GVR1\0\0\0\x01\0\0\0\0"s + "7", bytes_per_read);
    const TransportFrame first = reader.read_frame().value().value();
    EXPECT_EQ(first.header, "{}");
    EXPECT_EQ(first.attachment, large);
    EXPECT_EQ(reader.read_frame().value().value().header, "7");
    // An end that falls between two frames is no error: the read succeeds and holds no frame. An
    // end inside a frame is an early eof, as the next test shows.
    EXPECT_FALSE(reader.read_frame().value());
  }
}

TEST(Frame, ABadOneIsRefusedBeforeItsBodyIsRead) {
  // None of these inputs has a body, so an error other than early eof proves that the head alone
  // was enough. The empty header is reported although the attachment length beside it is too large
  // as well. The limit is 0x08000000 = 134217728: one more is refused, while the last case has
  // exactly that in both lengths and fails only because nothing follows.
  const std::pair<std::string, std::string_view> cases[] = {
      {"POST", "invalid frame magic [80, 79, 83, 84]; expected GVR1"},
      {"\xffVR1", "invalid frame magic [255, 86, 82, 49]; expected GVR1"},
      {"G", "transport I/O error: early eof"},
      {"GVR1\0\0\0\0\xff\0\0\0"s, "empty JSON headers are not valid frames"},
      {"GVR1\x08\0\0\1\xff\0\0\0"s, "JSON header length 134217729 exceeds maximum 134217728"},
      {"GVR1\0\0\0\1\x08\0\0\1"s, "attachment length 134217729 exceeds maximum 134217728"},
      {"GVR1\x08\0\0\0\x08\0\0\0"s, "transport I/O error: early eof"},
  };
  for (const auto& [bytes, text] : cases) {
    const auto frame = reader_of(bytes, 1).read_frame();
    ASSERT_FALSE(frame) << text;
    EXPECT_EQ(frame.error().text, text);
  }
}

TEST(Frame, IsWrittenWholeOrNotAtAll) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const base::FileDescriptor input(ends[0]);
  const base::FileDescriptor output(ends[1]);
  // The refusal has to come before a byte goes out, since half a frame would put the reader out of
  // step with all that follows. The read below finds only the second frame, which proves it.
  EXPECT_EQ(write_frame(output.get(), {"", "lost"}).error().text, "empty JSON headers are not valid frames");
  ASSERT_TRUE(write_frame(output.get(), {"{}", "abc"}));

  // The buffer has more room than the 12 + 2 + 3 = 17 bytes of the second frame, so bytes left by
  // the refused one would show up too.
  std::string bytes(100, '\0');
  bytes.resize(base::read_some(input.get(), bytes).value());
  EXPECT_EQ(bytes, "GVR1\0\0\0\2\0\0\0\3{}abc"s);
}

// Takes the members without braces and puts the version in front of them. Tests that need another
// version, or a header that is no object, call decode_message themselves.
RpcResult<IncomingMessage> decode(std::string_view members, std::string attachment = {}) {
  return decode_message({R"({"jsonrpc":"2.0",)" + std::string(members) + "}", std::move(attachment)});
}

TEST(Message, IsToldApartByItsMembers) {
  const auto request = std::get<RpcRequest>(*decode(R"("id":-3,"method":"m","params":["\ud800"],"result":1)", "bytes"));
  EXPECT_EQ(request.id, -3);
  EXPECT_EQ(json::to_string(request.params), "[\"\uFFFD\"]");
  EXPECT_EQ(request.attachment, "bytes");

  EXPECT_TRUE(std::get<RpcNotification>(*decode(R"("method":"m")")).params.is_null());

  // A result that is null still counts as given, and it wins over the error beside it.
  const auto both = std::get<RpcResponse>(*decode(R"("id":"b:3","result":null,"error":{"code":"C","message":"m"})"));
  EXPECT_EQ(both.answer.value().value.kind(), BridgeKind::Null);

  const auto failure = std::get<RpcResponse>(*decode(R"("id":"b:3","error":{"code":"C","message":"m","data":[1]})"));
  EXPECT_EQ(failure.answer.error().text(), "remote RPC error C: m");
  EXPECT_EQ(json::to_string(failure.answer.error().remote_body()->data), "[1]");
}

TEST(Message, ViolationsSayWhatIsWrong) {
  constexpr std::string_view kBadId = "invalid JSON-RPC request: data did not match any variant of untagged enum RpcId";
  constexpr std::string_view kBadReply =
      "invalid JSON-RPC response: data did not match any variant of untagged enum RpcResponse";
  // An ID has to be a whole number that fits in 64 signed bits: 1.0 is refused, and so is
  // 9223372036854775808, which is 2^63 and one too large. A string ID gets words of its own in a
  // request, because strings of the form b:<n> belong to the calls that go the other way. A reply
  // needs such an ID and also a result or an error, whose code must be a string.
  const std::pair<RpcResult<IncomingMessage>, std::string_view> cases[] = {
      {decode_message({"{} x", ""}), "invalid JSON-RPC header: "},
      {decode_message({"[]", ""}), "JSON-RPC header must be an object"},
      {decode_message({R"({"jsonrpc":2.0,"method":"m"})", ""}), "jsonrpc must be exactly 2.0"},
      {decode(R"("id":"1","method":"m")"), "SDK-originated request IDs must be numeric"},
      {decode(R"("id":null,"method":"m")"), kBadId},
      {decode(R"("id":1.0,"method":"m")"), kBadId},
      {decode(R"("id":9223372036854775808,"method":"m")"), kBadId},
      {decode(R"("id":1,"method":1)"), "invalid JSON-RPC request: invalid type"},
      {decode(R"("method":null)"), "invalid JSON-RPC notification: invalid type"},
      {decode(R"("id":"b:3")"), kBadReply},
      {decode(R"("result":1)"), kBadReply},
      {decode(R"("id":"b:3","error":{"code":-32000,"message":"m"})"), kBadReply},
      {decode(R"("id":3,"result":1)"), "SDK responses to bridge calls must use b:<n> IDs"},
      {decode(R"("id":"b:","result":1)"), "invalid bridge response ID: b:"},
      {decode(R"("id":"b:1x","result":1)"), "invalid bridge response ID: b:1x"},
  };
  for (const auto& [decoded, text] : cases) {
    ASSERT_FALSE(decoded) << text;
    // Only the start is compared, because the parser's own description of the fault follows in
    // some of the cases.
    EXPECT_THAT(decoded.error().text(), StartsWith("RPC protocol violation: " + std::string(text)));
  }
}

// Behind an answer in reading, only a small event without attachment waits undecoded; it is checked all the same.
TEST(Message, OnlyASmallEventIsLeftUndecodedToWait) {
  const auto to_wait = [](std::string_view members, std::string attachment = {}) {
    return decode_message_to_wait({R"({"jsonrpc":"2.0",)" + std::string(members) + "}", std::move(attachment)});
  };
  const std::string event = R"("method":"bridge/event","params":{"subscriptionId":"s:1","event":"E","args":[1]})";
  const auto undecoded = std::get<UndecodedEvents>(*to_wait(event));
  ASSERT_EQ(undecoded.count(), 1u);
  const auto decoded = undecoded.decode(0).value();
  EXPECT_EQ(decoded.method, "bridge/event");
  EXPECT_EQ(json::to_string(decoded.params), R"({"args":[1],"event":"E","subscriptionId":"s:1"})");

  // The params alone are as long as the limit, so the header around them is over it and the event
  // is decoded at once.
  const std::string large = R"("method":"bridge/event","params":")" + std::string(kUndecodedEventBytes, 'x') + '"';
  EXPECT_TRUE(std::holds_alternative<RpcNotification>(*to_wait(large)));
  EXPECT_TRUE(std::holds_alternative<RpcNotification>(*to_wait(event, "bytes")));
  EXPECT_TRUE(std::holds_alternative<RpcNotification>(*to_wait(R"("method":"runtime/cancel","params":{"id":1})")));
  EXPECT_TRUE(std::holds_alternative<RpcRequest>(*to_wait(R"("id":1,"method":"bridge/event")")));
  EXPECT_TRUE(std::holds_alternative<RpcResponse>(*to_wait(R"("id":"b:1","result":1)")));
  // Params that break off must fail right here, in the same words as a full decode, and not later
  // when the event is handled.
  EXPECT_EQ(to_wait(R"("method":"bridge/event","params":[)").error().text(),
            decode(R"("method":"bridge/event","params":[)").error().text());
}

// An event left to wait is checked without being built, and is told apart, accepted and refused as decoding it whole
// would have: the same kind of message, the same params once decoded, or the same words.
TEST(Message, AnEventLeftToWaitIsCheckedAsDecodingItWouldHaveBeen) {
  // The header object is itself one level, so params may nest kMaxHeaderDepth - 1 deep. One more
  // bracket on each side goes past the limit.
  const std::string deep = std::string(kMaxHeaderDepth - 1, '[') + std::string(kMaxHeaderDepth - 1, ']');
  const std::string too_deep = '[' + deep + ']';
  // The list mixes headers that are accepted with ones that are refused, and the loop takes the
  // full decode as the measure for each. Where a member is given twice the last one counts, so
  // "other" followed by "bridge/event" is an event and the reverse is not.
  const std::string headers[] = {
      R"({"jsonrpc":"2.0","method":"bridge/event","params":{"event":"E","args":["\ud800x"]}})",
      R"({"jsonrpc":"2.0","method":"bridge/event","params":)" + deep + "}",
      R"({"jsonrpc":"2.0","method":"bridge/event","params":)" + too_deep + "}",
      R"({"jsonrpc":"2.0","method":"other","method":"bridge/event","params":{}})",
      R"({"jsonrpc":"2.0","method":"bridge/event","method":"other"})",
      R"({"params":{"a":[1,{"b":null}]},"method":"bridge/event","jsonrpc":"2.0","extra":[{}]})",
      R"({"jsonrpc":"2.0","method":"bridge/event","params":{"a":1,"a":2}})",
      R"({"jsonrpc":"2.0","method":"bridge/event","params":{"a":01}})",
      R"({"jsonrpc":"2.0","method":"bridge/event","params":{"a":"\uZZZZ"}})",
      R"({"jsonrpc":"2.0","method":"bridge/event","params":{}} x)",
      R"({"jsonrpc":"2.0","method":"bridge/event","id":null})",
      R"({"jsonrpc":"2.00","method":"bridge/event"})",
      R"({"jsonrpc":"2.0","method":["bridge/event"]})",
  };
  for (const std::string& header : headers) {
    const auto whole = decode_message({header, ""});
    const auto waiting = decode_message_to_wait({header, ""});
    if (!whole) {
      ASSERT_FALSE(waiting) << header;
      EXPECT_EQ(waiting.error().text(), whole.error().text());
      continue;
    }
    ASSERT_TRUE(waiting) << header;
    const auto* event = std::get_if<RpcNotification>(&*whole);
    // A message that is no bridge event is not left to wait, so it is enough that both ways give
    // the same kind.
    if (event == nullptr || event->method != kBridgeEventMethod) {
      EXPECT_EQ(waiting->index(), whole->index()) << header;
      continue;
    }
    const auto* undecoded = std::get_if<UndecodedEvents>(&*waiting);
    ASSERT_NE(undecoded, nullptr) << header;
    const auto decoded = undecoded->decode(0).value();
    EXPECT_EQ(json::to_string(decoded.params), json::to_string(event->params)) << header;
  }
}

TEST(Message, AResultIsCheckedForWrappersAndForbiddenNamesAsItIsParsed) {
  const std::pair<std::string_view, std::string_view> refused[] = {
      {R"([{"a": {"$galvertineBridge": "teleport"}}])", "unknown bridge wire tag: teleport"},
      {R"({"x": [[{"\u0063onstructor": 1}]]})", "forbidden bridge object key: constructor"},
      {R"({"$galvertineBridge": "reference", "id": "r1"})", "invalid bridge wire field: missing kind"},
  };
  for (const auto& [result, text] : refused) {
    // The message itself decodes and only its answer holds the error, so the failure still carries
    // the ID of the call that it belongs to.
    const auto response = std::get<RpcResponse>(*decode(R"("id":"b:1","result":)" + std::string(result)));
    EXPECT_EQ(response.answer.error().text(), text) << result;
  }
  // The forbidden name is refused as a key only; as a string value it passes.
  const auto plain = std::get<RpcResponse>(*decode(R"("id":"b:1","result":{"a":["constructor",{"b":1}]})"));
  EXPECT_EQ(json::to_string(plain.answer.value().value.json()), R"({"a":["constructor",{"b":1}]})");
  const auto wrapped = std::get<RpcResponse>(
      *decode(R"("id":"b:1","result":[{"$galvertineBridge":"reference","id":"r1","kind":"Page","x":1}])"));
  // A reference keeps only the fields that belong to it, so the extra x is gone.
  EXPECT_EQ(wrapped.answer.value().value.view()[0]["x"].exists(), false);
}

TEST(Message, AnAnswerExpectedInOutlineIsBuiltOnlyToTheMembersOfItsResult) {
  // In outline an array becomes its number of elements, an object becomes an empty one, and plain
  // values stay. Here nodes turns into 2 and root into {}, while n and s are unchanged.
  constexpr std::string_view kResult = R"({"nodes":[{"a":1},{"b":[2]}],"root":{"x":{}},"n":3,"s":"t"})";
  // The outline comes out the same when the ID follows the result, so it does not depend on the
  // form being known beforehand.
  const std::string headers[] = {
      R"({"jsonrpc":"2.0","id":"b:4","result":)" + std::string(kResult) + "}",
      R"({"jsonrpc":"2.0","result":)" + std::string(kResult) + R"(,"id":"b:4"})",
  };
  for (const std::string& header : headers) {
    AnswerForms forms;
    forms.expect("b:4", AnswerForm::Outline);
    const auto response = std::get<RpcResponse>(*decode_message({header, ""}, &forms));
    EXPECT_EQ(json::to_string(response.answer.value().value.json()), R"({"n":3,"nodes":2,"root":{},"s":"t"})");
    EXPECT_TRUE(forms.is_empty());
  }

  AnswerForms forms;
  // Entries for other IDs have no effect on b:1, whose nested array is built in full.
  for (const std::string_view id : {"b:5", "b:6", "b:7"}) forms.expect(std::string(id), AnswerForm::Outline);
  const auto other =
      std::get<RpcResponse>(*decode_message({R"({"jsonrpc":"2.0","id":"b:1","result":[[1]]})", ""}, &forms));
  EXPECT_EQ(json::to_string(other.answer.value().value.json()), "[[1]]");
  // What is not built is checked all the same.
  const auto forged = std::get<RpcResponse>(*decode_message(
      {R"({"jsonrpc":"2.0","id":"b:5","result":{"a":[{"$galvertineBridge":"teleport"}]}})", ""}, &forms));
  EXPECT_EQ(forged.answer.error().text(), "unknown bridge wire tag: teleport");
  const auto reference = std::get<RpcResponse>(*decode_message(
      {R"({"jsonrpc":"2.0","id":"b:6","result":{"a":[{"$galvertineBridge":"reference","id":"r","kind":"K"}]}})", ""},
      &forms));
  // The wrapper inside the array is checked but not built, so it counts as one element like any
  // other.
  EXPECT_EQ(json::to_string(reference.answer.value().value.json()), R"({"a":1})");
  // The number 1e999 is too large for a double. It fails the whole message, not just the answer,
  // even though it lies in a part that would not have been built.
  EXPECT_FALSE(decode_message({R"({"jsonrpc":"2.0","id":"b:7","result":{"a":[1e999]}})", ""}, &forms));
}

// Counts the numbers of an array, and whether a reading of it was ended.
class NumberCount final : public json::ValueSink, json::ValueReader, json::ArrayReader {
 public:
  // The count includes numbers in nested arrays, because array() and element() both return this
  // same object: [1,[2,3],"x"] gives 3.
  int numbers = 0;
  int readings = 0;
  bool ended = false;

  // A new reading drops the count of the one before, so one sink can serve several answers in
  // turn. Only readings keeps adding up, which lets a test tell a sink that was never started from
  // one that was started and not finished.
  json::ValueReader& start() override {
    ++readings;
    numbers = 0;
    ended = false;
    return *this;
  }
  void finish() override { ended = true; }
  void scalar(const json::Scalar& value) override { numbers += value.is_number() ? 1 : 0; }
  json::ArrayReader* array() override { return this; }
  json::ValueReader* element(std::size_t) override { return this; }
};

TEST(Message, AStreamedAnswerGoesToItsSinkUnlessItsIdComesLateOrItHoldsAWrapper) {
  // When the answer was streamed, the response itself holds only null. With the ID behind the
  // result, the sink is not yet known while the result is parsed, so the value is built instead. A
  // wrapper also makes the answer come back built, and the sink is then never told that its
  // reading ended.
  const struct {
    std::string header;
    bool streamed;
    std::string built;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":"b:4","result":[1,[2,3],"x"]})", true, "null"},
      {R"({"jsonrpc":"2.0","result":[1,[2,3],"x"],"id":"b:4"})", false, R"([1,[2,3],"x"])"},
      {R"({"jsonrpc":"2.0","id":"b:4","result":[1,{"$galvertineBridge":"reference","id":"r","kind":"K"}]})", false,
       R"([1,{"$galvertineBridge":"reference","id":"r","kind":"K"}])"},
  };
  for (const auto& [header, streamed, built] : cases) {
    AnswerForms forms;
    const auto sink = std::make_shared<NumberCount>();
    forms.expect("b:4", ExpectedAnswer(sink));
    const auto response = std::get<RpcResponse>(*decode_message({header, ""}, &forms));
    EXPECT_EQ(sink->ended, streamed) << header;
    if (streamed) EXPECT_EQ(sink->numbers, 3);
    EXPECT_EQ(json::to_string(response.answer.value().value.json()), built) << header;
    // The entry is used up in each case, streamed or not, so that it cannot apply to a later
    // message.
    EXPECT_TRUE(forms.is_empty());
  }

  AnswerForms forms;
  const auto sink = std::make_shared<NumberCount>();
  forms.expect("b:4", ExpectedAnswer(sink));
  const auto refused = std::get<RpcResponse>(
      *decode_message({R"({"jsonrpc":"2.0","id":"b:4","error":{"code":"C","message":"m"}})", ""}, &forms));
  EXPECT_FALSE(refused.answer);
  // An error answer has no result to stream, so the sink is not even started.
  EXPECT_EQ(sink->readings, 0);
  forms.expect("b:5", ExpectedAnswer(sink));
  EXPECT_FALSE(decode_message({R"({"jsonrpc":"2.0","id":"b:5","result":[1,)", ""}, &forms));
  // The text breaks off inside the array. The sink may have been given the 1 already, but without
  // finish() it must not take what it has for a complete result.
  EXPECT_FALSE(sink->ended);
}

// A result of `count` numbers, which makes the header larger than kUnreadAnswerBytes.
std::string long_array(std::size_t count = kUnreadAnswerBytes / 2) {
  // An array of n numbers takes 2n + 1 bytes: two brackets, n digits and n - 1 commas. Half the
  // limit as a count is therefore enough to fill it before the rest of the header is added.
  std::string array = "[";
  for (std::size_t at = 0; at < count; ++at) array += at == 0 ? "1" : ",1";
  return array + "]";
}

TEST(Message, ALargeAnswerWhoseIdComesFirstIsLeftUnreadAndThenReadAsItWouldHaveBeen) {
  AnswerForms forms;
  forms.expect("b:4", AnswerForm::Outline);
  auto unread = std::get<UnreadResponse>(
      *decode_message({R"({"jsonrpc":"2.0","id":"b:4","result":{"n":)" + long_array() + "}}", "bytes"}, &forms));
  // Decoding stops once the ID is known and moves the expected form from forms into the unread
  // response. Nothing needs to be looked up again when read_response runs later.
  EXPECT_EQ(unread.id, "b:4");
  EXPECT_EQ(unread.expected.form, AnswerForm::Outline);
  EXPECT_TRUE(forms.is_empty());
  const RpcResponse outlined = read_response(std::move(unread)).value();
  // The outline reduces the long array to its count, just as it would for a small answer.
  EXPECT_EQ(json::to_string(outlined.answer.value().value.json()),
            fmt::format(R"({{"n":{}}})", kUnreadAnswerBytes / 2));
  EXPECT_EQ(outlined.answer.value().attachment, "bytes");

  // Without an AnswerForms there is no expectation, and the answer is built in full.
  const auto whole =
      read_response(std::get<UnreadResponse>(*decode(R"("id":"b:5","result":)" + long_array(kUnreadAnswerBytes))))
          .value();
  EXPECT_EQ(whole.answer.value().value.view().array()->size(), kUnreadAnswerBytes);
  EXPECT_EQ(whole.id, "b:5");

  const auto sink = std::make_shared<NumberCount>();
  forms.expect("b:7", ExpectedAnswer(sink));
  auto to_sink = std::get<UnreadResponse>(
      *decode_message({R"({"jsonrpc":"2.0","id":"b:7","result":)" + long_array() + "}", ""}, &forms));
  // Leaving the answer unread must not touch the sink, which is started only by read_response.
  EXPECT_EQ(sink->readings, 0);
  EXPECT_TRUE(read_response(std::move(to_sink)).value().answer.value().value.view().is_null());
  EXPECT_TRUE(sink->ended);
  EXPECT_EQ(sink->numbers, static_cast<int>(kUnreadAnswerBytes / 2));

  // Its id is needed first, and a small answer is read at once.
  EXPECT_TRUE(std::holds_alternative<RpcResponse>(*decode(R"("result":)" + long_array() + R"(,"id":"b:6")")));
  EXPECT_TRUE(std::holds_alternative<RpcResponse>(*decode(R"("id":"b:6","result":[1])")));
}

// How many of the pages that hold `bytes` are in memory.
std::size_t resident_pages(std::string_view bytes) {
#if defined(__APPLE__)
  using PageFlags = char;
#else
  using PageFlags = unsigned char;
#endif
  // mincore takes only an address at the start of a page, so the start is rounded down and the
  // length grows by as much. With pages of 4096 bytes, 8192 bytes that begin 100 into a page give
  // a length of 8292 and need three flags.
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(bytes.data()) / page * page;
  const std::size_t length = reinterpret_cast<std::uintptr_t>(bytes.data() + bytes.size()) - first;
  std::vector<PageFlags> flags((length + page - 1) / page);
  EXPECT_EQ(mincore(reinterpret_cast<void*>(first), length, flags.data()), 0);
  // Only the lowest bit says that a page is in memory; the system may use the others for something
  // else.
  return static_cast<std::size_t>(std::ranges::count_if(flags, [](PageFlags flag) { return (flag & 1) != 0; }));
}

// Its text is too large to be held beside what is read of it: it is read once, and let go of as it is read, even where
// it breaks off; so an answer that could only be decoded whole fails instead of being read again.
TEST(Message, ALargeAnswerIsLetGoOfAsItIsRead) {
  // The count is chosen so that the array alone is longer than kMaxApartAnswerBytes. The lone
  // surrogate at the end shows that replacing it needs no second look at the text.
  const std::string result = R"({"n":)" + long_array(kMaxApartAnswerBytes / 2 + 1) + R"(,"s":"\ud800"})";
  // Builds the unread response by hand around a frame that has fully arrived. The lambda keeps its
  // own share of the frame, since the header's memory has to exist still when its pages are
  // counted after the read.
  const auto read = [&](std::string_view result, ExpectedAnswer expected) {
    const auto frame = std::make_shared<ArrivingFrame>(
        TransportFrame{R"({"jsonrpc":"2.0","id":"b:2","result":)" + std::string(result) + "}", "bytes"});
    auto answer = read_response({"b:2", std::move(expected), frame}).value().answer;
    // A few pages may remain at the edges. The count is checked before the answer is looked at, so
    // it holds for reads that fail as well.
    EXPECT_LT(resident_pages(frame->header_so_far()), 4u);
    return answer;
  };
  const auto built = read(result, {}).value();
  EXPECT_EQ(built.value.view()["n"].array()->size(), kMaxApartAnswerBytes / 2 + 1);
  EXPECT_EQ(built.value.view()["s"].string(), "\ufffd");
  EXPECT_EQ(built.attachment, "bytes");

  const auto sink = std::make_shared<NumberCount>();
  EXPECT_TRUE(read(result, ExpectedAnswer(sink)).value().value.view().is_null());
  EXPECT_TRUE(sink->ended);
  // The wrapper comes first and the long array after it, so the sink's reading has to be given up
  // near the start, with most of the text still to come.
  const std::string wrapped = R"([{"$galvertineBridge":"undefined"},)" + long_array(kMaxApartAnswerBytes) + "]";
  EXPECT_TRUE(read(wrapped, {}).value().value.view().array());
  // A small answer with a wrapper is built in full instead of streamed. Here the text already read
  // is gone, so there is nothing to build from and the answer fails.
  const auto streamed = read(wrapped, ExpectedAnswer(sink));
  ASSERT_FALSE(streamed);
  EXPECT_EQ(streamed.error().text(), R"(streamed bridge answer holds the bridge wire name "$galvertineBridge")");

  // One that is only checked, as a late answer is, whatever it holds.
  EXPECT_TRUE(read(result, ExpectedAnswer::checked_only()).value().value.view().is_null());
  // Checking alone yields null for the plain result, but it still refuses the one that holds a
  // wrapper.
  EXPECT_FALSE(read(wrapped, ExpectedAnswer::checked_only()));
}

TEST(Message, ALargeAnswerLeftUnreadFailsAsItWouldHaveAtOnce) {
  // The first text ends in a comma before the brace that decode adds. The second is set aside on
  // the strength of its string ID alone, and only the full read finds the method that makes it a
  // request.
  const std::pair<std::string, std::string_view> cases[] = {
      {R"("id":"b:1","result":)" + long_array() + ",}", "invalid JSON-RPC header: "},
      {R"("id":"b:1","method":"m","params":)" + long_array(), "SDK-originated request IDs must be numeric"},
      {R"("id":"b:1","result":)" + long_array() + R"(,"id":"b:2")", "a response header names its ID twice: b:1"},
      {R"("id":"b:1","result":)" + long_array() + R"(,"id":2,"method":"m")",
       "a response header names its ID twice: b:1"},
  };
  for (const auto& [members, text] : cases) {
    auto unread = decode(members);
    // Each case must first be set aside without an error, or the words compared below would not
    // come from read_response.
    ASSERT_TRUE(unread && std::holds_alternative<UnreadResponse>(*unread)) << text;
    const auto read = read_response(std::get<UnreadResponse>(*std::move(unread)));
    ASSERT_FALSE(read) << text;
    EXPECT_THAT(read.error().text(), StartsWith("RPC protocol violation: " + std::string(text)));
  }
}

// Decoded and, when it was left unread, read.
RpcResult<void> read_through(std::string_view members, AnswerForms& forms) {
  // Takes a reply to its end whether it was decoded at once or set aside, so that one test can
  // cover both sizes. An error at either step is returned as it is.
  auto decoded = TRY(decode_message({R"({"jsonrpc":"2.0",)" + std::string(members) + "}", ""}, &forms));
  if (auto* unread = std::get_if<UnreadResponse>(&decoded)) TRY(read_response(std::move(*unread)));
  return {};
}

// Whichever the router took, the form of one request's answer or the caller of another could get it.
TEST(Message, AReplyWhoseHeaderNamesItsIdTwiceIsRefusedSmallOrLarge) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"("id":"b:1","result":%,"id":"b:2")", "b:1"},
      {R"("id":"b:1","id":"b:2","result":%)", "b:1"},
      {R"("id":"b:1","result":%,"id":"b:1")", "b:1"},
      {R"("id":"b:1","error":{"code":"C","message":"m","data":%},"\u0069d":"b:2")", "b:1"},
  };
  for (const auto& [members, id] : cases) {
    // The short result is decoded at once and the long one can be left unread, so both paths have
    // to notice the second ID.
    for (const std::string& result : {"[1]"s, long_array()}) {
      std::string header(members);
      header.replace(header.find('%'), 1, result);
      AnswerForms forms;
      forms.expect("b:1", AnswerForm::Outline);
      const auto read = read_through(header, forms);
      ASSERT_FALSE(read) << members << " with " << result.size() << " bytes";
      EXPECT_EQ(read.error().text(), "RPC protocol violation: a response header names its ID twice: " + std::string(id))
          << members << " with " << result.size() << " bytes";
    }
  }
  // Only the header's own members count.
  EXPECT_EQ(std::get<RpcResponse>(*decode(R"("id":"b:1","result":{"id":"b:2","a":[{"id":1}]})")).id, "b:1");
  // A request's id is the SDK's own; the last one counts, as with any other member.
  EXPECT_EQ(std::get<RpcRequest>(*decode(R"("id":1,"method":"m","id":2)")).id, 2);
}

TEST(Message, ALargeAnswerIsReadAsItArrivesAndFailsAsTheTransportDidWhenItBreaksOff) {
  const std::string header = R"({"jsonrpc":"2.0","id":"b:3","result":)" + long_array() + "}";
  const std::string bytes = frame_bytes({header, "bytes"});
  // The three lengths are a complete frame, one that lacks the last 3 of the 5 attachment bytes,
  // and one cut in the middle of the result. In the second the header is complete, yet the answer
  // must fail, because its attachment is not.
  for (const std::size_t received : {bytes.size(), bytes.size() - 3, bytes.size() / 2}) {
    FrameReader reader = reader_of(bytes.substr(0, received), 4096);
    const auto frame = std::make_shared<ArrivingFrame>(reader.read_head().value().value());
    // The first 100 bytes of the header hold the ID, which is all that unread_response_of needs to
    // set the answer aside while the rest is still to come.
    ASSERT_TRUE(reader.read_header_into(*frame, 100));
    auto unread = unread_response_of(frame, nullptr).value();
    EXPECT_EQ(unread.id, "b:3");
    // The rest arrives while the answer is read.
    const bool is_whole = received == bytes.size();
    // The parse below needs the bytes that this thread brings, so it has to be running first. It
    // uses the reader by reference and is joined before the assertions that may leave the test,
    // since destroying a thread that was not joined ends the program.
    std::thread rest([&reader, frame, is_whole] { EXPECT_EQ(reader.read_rest_into(*frame).has_value(), is_whole); });
    const auto read = read_response(std::move(unread));
    rest.join();
    if (is_whole) {
      EXPECT_EQ(read.value().answer.value().value.view().array()->size(), kUnreadAnswerBytes / 2);
      EXPECT_EQ(read->answer->attachment, "bytes");
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().kind(), RpcError::Kind::Transport);
      // The parse sees text that stops short, but the error has to be the transport's and not one
      // about bad JSON.
      EXPECT_EQ(read.error().text(), "RPC transport failed: transport I/O error: early eof");
    }
  }

  // A head that breaks off inside the id, or before it, names nothing.
  for (const std::size_t size : {10, 26}) {
    // Reading one byte at a time keeps the header from running past the size asked for. After 10
    // bytes it ends behind "jsonrpc", and after 26 it ends with b:3 but without the closing quote,
    // so the ID could still go on.
    FrameReader reader = reader_of(bytes, 1);
    const auto frame = std::make_shared<ArrivingFrame>(reader.read_head().value().value());
    ASSERT_TRUE(reader.read_header_into(*frame, size));
    EXPECT_FALSE(unread_response_of(frame, nullptr)) << frame->header_so_far();
  }
}

TEST(Message, ALargeAnswerReadAsItArrivesKeepsTheCharactersThatItsReadsCut) {
  // Several times the size from which an answer is read as it arrives, so that its reads go on past the pages taken
  // ahead of them, time after time.
  std::string text;
  while (text.size() < 5 * kUnreadAnswerBytes) text += "·€😀";
  // The three characters take 2, 3 and 4 bytes in UTF-8, so cuts at many different places fall
  // inside one of them.
  const std::string header = R"({"jsonrpc":"2.0","id":"b:3","result":{"text":")" + text + R"("}})";
  const std::string bytes = frame_bytes({header, ""});
  // Reads of an odd size end inside characters, and so do many of the pieces that the parse is woken for.
  for (const std::size_t bytes_per_read : {4097, 65'537, 100'003}) {
    FrameReader reader = reader_of(bytes, bytes_per_read);
    const auto frame = std::make_shared<ArrivingFrame>(reader.read_head().value().value());
    ASSERT_TRUE(reader.read_header_into(*frame, 100));
    auto unread = unread_response_of(frame, nullptr).value();
    std::thread rest([&reader, frame] { EXPECT_TRUE(reader.read_rest_into(*frame)); });
    const auto read = read_response(std::move(unread));
    rest.join();
    ASSERT_TRUE(read) << bytes_per_read;
    // Comparing the full text finds a character that was lost, doubled or replaced at any of the
    // cuts.
    EXPECT_EQ(read->answer.value().value.view()["text"].string(), text) << bytes_per_read;
  }
}

TEST(Message, MayNest512Levels) {
  // The header object is the first level, so the result gets one bracket less than the number of
  // levels: 511 for 512.
  const auto nested = [](std::size_t levels) {
    return decode(R"("id":"b:1","result":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']'));
  };
  EXPECT_TRUE(nested(512));
  EXPECT_FALSE(nested(513));
}

TEST(Message, IsWrittenWithAFixedEnvelopeAndSortedObjects) {
  // The members of the envelope keep a fixed order, while those of params are sorted by name: b is
  // given first and a is written first.
  EXPECT_EQ(encode_request("b:1", "m", {{"b", 1}, {"a", 2}}),
            R"({"jsonrpc":"2.0","id":"b:1","method":"m","params":{"a":2,"b":1}})");
  EXPECT_EQ(encode_success(7, nullptr), R"({"jsonrpc":"2.0","id":7,"result":null})");
  EXPECT_EQ(encode_failure(7, {.code = "C", .message = "m"}),
            R"({"jsonrpc":"2.0","id":7,"error":{"code":"C","message":"m"}})");
  // Data that holds a JSON null is written out, whereas the failure above has no data and leaves
  // the member away.
  EXPECT_EQ(encode_failure(7, {"C", "m", json::Value()}),
            R"({"jsonrpc":"2.0","id":7,"error":{"code":"C","message":"m","data":null}})");
}

}  // namespace
}  // namespace galvertine::protocol
