#include "protocol/rpc_peer.h"

#include <csignal>
#include <future>

#include <fmt/format.h>

#include "async/timer.h"
#include "base/scope_exit.h"
#include "json/events.h"
#include "protocol/wire/routing.h"
#include "support/async_test.h"
#include "support/pipe.h"
#include "support/scripted_input.h"

namespace galvertine::protocol {
namespace {

using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct Wire {
  std::vector<std::string> headers;
  async::Mutex stall;
  std::optional<TransportError> failure;
};

class WireOutput final : public FrameOutput {
 public:
  explicit WireOutput(Wire& wire) : wire_(wire) {}

  Task<TransportResult<void>> write(std::vector<TransportFrame> frames) override {
    const async::Permit turn = co_await wire_.stall.acquire();
    if (wire_.failure) co_return fail(*wire_.failure);
    for (TransportFrame& frame : frames) wire_.headers.push_back(std::move(frame.header));
    co_return {};
  }

 private:
  Wire& wire_;
};

class PeerTest : public testing::AsyncTest {
 protected:
  auto request() { return start(peer->request("m", {})); }

  void sdk_sends(std::string_view members) {
    input.send(members);
    run_until_idle();
  }
  void sdk_answers(int number) { sdk_sends(fmt::format(R"("id":"b:{0}","result":{0})", number)); }
  std::string state() const { return peer->is_closed() ? peer->close_reason().text() : "open"; }

  Wire wire;
  testing::ScriptedInput input;
  std::shared_ptr<RpcPeer> peer = std::make_shared<RpcPeer>(std::make_unique<WireOutput>(wire));
  std::shared_ptr<InboundQueue> inbound = std::make_shared<InboundQueue>(kInboundQueueCapacity);
  testing::Started<void> reader = start(read_frames(peer, input.reader(), inbound));
};

TEST_F(PeerTest, RepliesFindTheirRequestsInAnyOrder) {
  auto first = request();
  auto second = request();
  EXPECT_THAT(wire.headers, ElementsAre(HasSubstr(R"("id":"b:1")"), HasSubstr(R"("id":"b:2")")));

  sdk_answers(2);
  EXPECT_FALSE(first.done());
  EXPECT_EQ(second.result().value().value.json(), 2);
  sdk_sends(R"("id":"b:1","error":{"code":"C","message":"m"})");
  EXPECT_EQ(first.result().error().text(), "remote RPC error C: m");
  EXPECT_EQ(state(), "open");
}

TEST_F(PeerTest, ALateReplyIsDroppedOnce) {
  request().abort();
  sdk_answers(1);
  EXPECT_EQ(state(), "open");
  sdk_answers(1);
  EXPECT_EQ(state(), "RPC protocol violation: response received for unknown bridge request b:1");
}

TEST_F(PeerTest, AnAnswerFormIsNamedBeforeTheRequestLeavesAndForgottenWithIt) {
  const AnswerForms& forms = *peer->answer_forms();
  auto outlined = start(peer->request("m", {}, {}, LateAnswer::Drop, AnswerForm::Outline));
  EXPECT_THAT(wire.headers, ElementsAre(HasSubstr(R"("id":"b:1")")));
  EXPECT_FALSE(forms.is_empty());
  sdk_answers(1);
  EXPECT_TRUE(outlined.done());
  EXPECT_TRUE(forms.is_empty());

  auto whole = request();
  EXPECT_TRUE(forms.is_empty());
}

// Nobody reads it. Only a caller that would have owned objects in it needs it built, to release them.
TEST_F(PeerTest, TheLateAnswerOfAnAbandonedRequestIsOnlyChecked) {
  AnswerForms& forms = *peer->answer_forms();
  request().abort();
  start(peer->request("m", {}, {}, LateAnswer::ReleaseReference)).abort();
  start(peer->request("m", {}, {}, LateAnswer::Drop, AnswerForm::Outline)).abort();
  EXPECT_EQ(forms.take("b:1").form, AnswerForm::Streamed);
  EXPECT_EQ(forms.take("b:2").form, AnswerForm::Value);
  sdk_answers(1);
  sdk_answers(2);
  EXPECT_EQ(state(), "open");

  // The form of one that is given up for good is forgotten with it.
  EXPECT_FALSE(forms.is_empty());
  peer->close(RpcError::closed("A"));
  EXPECT_TRUE(forms.is_empty());
}

TEST_F(PeerTest, Only1024AbandonedRequestsAreRemembered) {
  for (int count = 0; count < 1025; ++count) request().abort();
  EXPECT_EQ(peer->answer_forms()->take("b:1").form, AnswerForm::Value);
  sdk_answers(2);
  EXPECT_EQ(state(), "open");
  sdk_answers(1);
  EXPECT_THAT(state(), HasSubstr("unknown bridge request b:1"));
}

// Its id comes first, so it is routed in its place and read on the pool.
std::string large_result(std::string_view element = "1", std::size_t bytes = kUnreadAnswerBytes) {
  std::string array = "[";
  while (array.size() < bytes) array.append(element).push_back(',');
  array.back() = ']';
  return array;
}

TEST_F(PeerTest, ALargeAnswerReachesItsCallerOnceItIsRead) {
  auto pending = request();
  sdk_sends(R"("id":"b:1","result":)" + large_result());
  EXPECT_EQ(pending.result().value().value.view().array()->size(), kUnreadAnswerBytes / 2);

  request().abort();
  sdk_sends(R"("id":"b:2","result":)" + large_result());
  EXPECT_EQ(state(), "open");
  // A late one that holds a wrapper cannot be read by anyone, and is dropped all the same.
  request().abort();
  sdk_sends(R"("id":"b:3","result":)" + large_result(R"({"$galvertineBridge":"undefined"})"));
  EXPECT_EQ(state(), "open");

  auto forged = request();
  sdk_sends(R"("id":"b:4","result":)" + large_result() + R"(,"id":"b:2")");
  EXPECT_EQ(forged.result().error().text(), "RPC protocol violation: a response header names its ID twice: b:4");
  EXPECT_EQ(state(), forged.result().error().text());
}

// Nobody reads it, yet what is not JSON still breaks the protocol.
TEST_F(PeerTest, ABrokenLargeLateAnswerClosesThePeer) {
  request().abort();
  sdk_sends(R"("id":"b:1","result":)" + large_result() + "]");
  EXPECT_THAT(state(), HasSubstr("invalid JSON-RPC header"));
}

TEST_F(PeerTest, ABrokenLargeAnswerLetsQueuedRepliesOutBeforeTheClose) {
  auto stall = wire.stall.try_acquire();
  auto being_written = start(peer->send_success_response(1, true));
  auto queued = start(peer->send_success_response(2, true));
  auto forged = request();
  input.send(R"("id":"b:1","result":)" + large_result() + R"(,"id":"b:2")");
  sdk_sends(R"("method":"bridge/event")");
  EXPECT_EQ(state(), "open");
  EXPECT_FALSE(inbound->try_receive());

  stall.reset();
  run_until_idle();
  EXPECT_TRUE(being_written.result());
  EXPECT_TRUE(queued.result());
  EXPECT_THAT(wire.headers[1], HasSubstr(R"("id":2)"));
  EXPECT_EQ(state(), "RPC protocol violation: a response header names its ID twice: b:1");
  EXPECT_EQ(forged.result().error().text(), state());
  EXPECT_FALSE(inbound->try_receive());
}

TEST_F(PeerTest, ALargeLateAnswerReleasesTheObjectsOfItsCaller) {
  start(peer->request("m", {}, {}, LateAnswer::ReleaseReference)).abort();
  sdk_sends(R"("id":"b:1","result":)" + large_result(R"({"$galvertineBridge":"reference","id":"r","kind":"K"})"));
  EXPECT_EQ(state(), "open");
  ASSERT_EQ(wire.headers.size(), 2u);
  EXPECT_THAT(wire.headers[1], HasSubstr(R"("method":"bridge/release")"));
}

TEST_F(PeerTest, ALargeAnswerIsRoutedInItsPlace) {
  input.send(R"("id":"b:9","result":)" + large_result());
  sdk_sends(R"("id":1,"method":"m")");
  EXPECT_EQ(state(), "RPC protocol violation: response received for unknown bridge request b:9");
  EXPECT_FALSE(inbound->try_receive());
}

TEST_F(PeerTest, TheFirstCloseReasonFailsEverythingAndNothingQueuedIsWritten) {
  auto stall = wire.stall.try_acquire();
  auto being_written = start(peer->send_success_response(1, true));
  auto queued = start(peer->notify("n", {}));
  auto pending = request();
  peer->close(RpcError::closed("A"));
  peer->close(RpcError::closed("B"));
  run_until_idle();

  EXPECT_EQ(queued.result().error().text(), "RPC peer is closed: A");
  EXPECT_EQ(pending.result().error().text(), "RPC peer is closed: A");
  EXPECT_EQ(request().result().error().text(), "RPC peer is closed: A");
  EXPECT_TRUE(reader.done());
  EXPECT_TRUE(inbound->is_closed());

  // Were its sender not to wait, the process could exit in the middle of this frame.
  EXPECT_FALSE(being_written.done());
  stall.reset();
  run_until_idle();
  EXPECT_TRUE(being_written.result());
  EXPECT_EQ(wire.headers.size(), 1u);
}

TEST_F(PeerTest, AFailedWriteClosesThePeer) {
  auto pending = request();
  wire.failure = TransportError{"broken pipe"};
  EXPECT_EQ(run(peer->send_success_response(1, true)).error().text(), "RPC transport failed: broken pipe");
  run_until_idle();
  EXPECT_EQ(pending.result().error().text(), "RPC transport failed: broken pipe");
}

TEST_F(PeerTest, ARequestAbandonedWhileTheWriterQueueIsFullIsNeverSent) {
  const auto given_up = std::make_shared<GivenUpRequests>();
  const base::ContextScope counting(counts_given_up_requests(given_up));
  auto stall = wire.stall.try_acquire();
  // One is being written, 64 fill the queue, and the last waits for room.
  for (int count = 0; count < 66; ++count) request().abort();
  stall.reset();
  run_until_idle();
  EXPECT_EQ(wire.headers.size(), 65u);
  // Only what went out can keep the browser busy.
  EXPECT_EQ(given_up->unanswered(), 65u);
}

TEST_F(PeerTest, AGivenUpRequestCountsWhereItWasMadeUntilItsLateAnswerComes) {
  const auto mine = std::make_shared<GivenUpRequests>();
  const auto theirs = std::make_shared<GivenUpRequests>();
  {
    const base::ContextScope counting(counts_given_up_requests(mine));
    request().abort();  // b:1
    auto answered = request();
    sdk_answers(2);
    EXPECT_TRUE(answered.done());
    request().abort();  // b:3
  }
  {
    const base::ContextScope counting(counts_given_up_requests(theirs));
    request().abort();  // b:4
  }
  request().abort();  // b:5, counted nowhere
  EXPECT_EQ(mine->unanswered(), 2u);
  EXPECT_EQ(theirs->unanswered(), 1u);

  sdk_answers(1);
  sdk_answers(5);
  EXPECT_EQ(mine->unanswered(), 1u);
  EXPECT_EQ(mine->total(), 2u);
  EXPECT_EQ(theirs->unanswered(), 1u);
  sdk_answers(4);
  EXPECT_EQ(theirs->unanswered(), 0u);

  // No answer is recognised once the peer has closed.
  peer->close(RpcError::closed("A"));
  EXPECT_EQ(mine->unanswered(), 0u);
}

TEST_F(PeerTest, NothingIsRoutedPastANotificationUntilItIsAcknowledged) {
  auto pending = request();
  sdk_sends(R"("method":"bridge/event")");
  sdk_answers(1);
  EXPECT_FALSE(pending.done());
  inbound->try_receive()->ack.send();
  run_until_idle();
  EXPECT_TRUE(pending.done());

  sdk_sends(R"("method":"bridge/event")");
  inbound->try_receive();
  run_until_idle();
  EXPECT_EQ(state(), "RPC peer is closed: request dispatcher stopped");
}

TEST_F(PeerTest, AFullInboundQueueIsAViolation) {
  for (int count = 0; count < 256; ++count) sdk_sends(R"("id":1,"method":"m")");
  EXPECT_EQ(state(), "open");
  sdk_sends(R"("id":1,"method":"m")");
  EXPECT_EQ(state(), "RPC protocol violation: inbound request queue exceeded its bounded capacity");
}

// The events of a page that Chrome writes faster than they are handled, each of 2 KiB, as those that carry nodes are.
TEST_F(PeerTest, AFullParkStopsTheReadingOfInputUntilItDrains) {
  // Numbered from 10000, so that all are of one size.
  const auto members = [](std::size_t n) {
    return fmt::format(R"("method":"bridge/event","params":{{"n":{},"node":"{}"}})", 10'000 + n,
                       std::string(2000, 'x'));
  };
  const std::size_t frame_bytes = members(0).size() + R"({"jsonrpc":"2.0",})"s.size();
  const std::size_t room = parked_room(frame_bytes, ParkedForm::Built);
  const std::size_t held = (kParkedRoom + room - 1) / room;
  const std::size_t events = held + 10;
  for (std::size_t n = 0; n < events; ++n) input.send(members(n));
  input.send(R"("id":7,"method":"runtime/hello")");
  run_until_idle();
  // The park holds as much as it may, the first of it with the request loop, and the rest waits unread.
  EXPECT_EQ(input.unread(), events - held + 1);
  EXPECT_EQ(state(), "open");

  std::vector<std::int64_t> requests;
  for (std::size_t n = 0; n < events;) {
    auto next = inbound->try_receive();
    ASSERT_TRUE(next) << n;
    if (const auto* request = std::get_if<RpcRequest>(&next->message)) {
      requests.push_back(request->id);
      continue;
    }
    ASSERT_EQ(json::View(std::get<RpcNotification>(next->message).params)["n"].int64(), 10'000 + n++);
    next->ack.send();
    run_until_idle();
  }
  EXPECT_THAT(requests, ElementsAre(7));
  EXPECT_EQ(state(), "open");
}

// The request loop's part: hands on every event at once, until it sees a request. Answers how many events came first.
Task<std::size_t> events_before_a_request(InboundQueue& inbound) {
  std::size_t events = 0;
  while (auto next = co_await inbound.receive()) {
    if (std::holds_alternative<RpcRequest>(next->message)) co_return events;
    ++events;
    next->ack.send();
  }
  co_return events;
}

// Events that were read together are parked together, so a request behind them waits neither for their handling nor
// for a turn of the loop for each of them.
TEST_F(PeerTest, ARequestBehindARunOfEventsIsStartedBeforeTheyAreHandedOn) {
  auto seen = start(events_before_a_request(*inbound));
  for (int n = 0; n < 100; ++n) input.send(R"("method":"bridge/event")");
  input.send(R"("id":7,"method":"runtime/hello")");
  run_until_idle();
  ASSERT_TRUE(seen.done());
  EXPECT_LE(seen.result(), 1u);
}

// Requests read together still reach the request loop one at a time: the inbound queue is no buffer for a batch.
TEST_F(PeerTest, RequestsReadTogetherDoNotOverflowTheInboundQueue) {
  auto taking = start([](InboundQueue& queue) -> Task<std::size_t> {
    std::size_t requests = 0;
    while (co_await queue.receive()) ++requests;
    co_return requests;
  }(*inbound));
  const std::size_t sent = 4 * kInboundQueueCapacity;
  for (std::size_t n = 0; n < sent; ++n) input.send(fmt::format(R"("id":{},"method":"runtime/hello")", n));
  input.end();
  run_until_idle();
  ASSERT_TRUE(taking.done());
  EXPECT_EQ(taking.result(), sent);
  EXPECT_EQ(state(), "RPC peer is closed: transport reached EOF");
}

// A cancel is the SDK's own, as its requests are, and an event of the bridge does not hold it up.
TEST_F(PeerTest, ACancelIsAppliedBeforeTheRequestsWrittenAfterItEvenBehindAParkedEvent) {
  auto large = request();
  input.send(R"("id":"b:1","result":)" + large_result());
  input.send(R"("method":"bridge/event")");
  input.send(R"("method":"runtime/cancel","params":{"id":3})");
  input.send(R"("id":4,"method":"runtime/hello")");
  run_until_idle();
  std::vector<std::string> order;
  while (auto next = inbound->try_receive()) {
    const auto* notification = std::get_if<RpcNotification>(&next->message);
    order.push_back(notification != nullptr ? notification->method : "request");
    next->ack.send();
    run_until_idle();
  }
  EXPECT_TRUE(large.done());
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], "runtime/cancel");
  EXPECT_THAT(order, ::testing::UnorderedElementsAre("runtime/cancel", "bridge/event", "request"));
}

TEST_F(PeerTest, TheEndOfInputClosesThePeerEvenIfTheSdkHasStoppedReading) {
  const auto stall = wire.stall.try_acquire();
  auto pending = request();
  input.end();
  advance(1s);
  EXPECT_EQ(pending.result().error().text(), "RPC peer is closed: transport reached EOF");
}

// On real threads, with an answer whose parse takes far longer than the routing of a frame.
class LargeAnswerTest : public testing::AsyncTest {
 protected:
  LargeAnswerTest() : AsyncTest(async::TimeMode::Real) {}

  Wire wire;
  testing::Pipe pipe;
  std::unique_ptr<FrameOutput> sdk = write_frames_to(std::move(pipe.writing));
  std::shared_ptr<RpcPeer> peer = std::make_shared<RpcPeer>(std::make_unique<WireOutput>(wire));
  std::shared_ptr<InboundQueue> inbound = std::make_shared<InboundQueue>(kInboundQueueCapacity);
  testing::Started<void> reader =
      start(read_frames(peer, read_messages_from(std::move(pipe.reading), peer->answer_forms()), inbound));
};

TEST_F(LargeAnswerTest, HoldsUpNoFrameBehindIt) {
  auto pending = start(peer->request("m", {}));
  testing::Started<TransportResult<void>> written{sdk->write({
      {R"({"jsonrpc":"2.0","id":"b:1","result":)" + large_result("1", 16 * kUnreadAnswerBytes) + "}", ""},
      {R"({"jsonrpc":"2.0","id":7,"method":"runtime/hello"})", ""},
  })};

  const auto behind = run(inbound->receive());
  ASSERT_TRUE(behind);
  EXPECT_EQ(std::get<RpcRequest>(behind->message).id, 7);
  EXPECT_FALSE(pending.done());
  run(pending.join());
  EXPECT_EQ(pending.result().value().value.view().array()->size(), 8 * kUnreadAnswerBytes);
}

TEST_F(LargeAnswerTest, HandsOnWhatCameAfterItOnlyOnceItHasReachedItsCaller) {
  auto large = start(peer->request("m", {}));
  auto small = start(peer->request("m", {}));
  testing::Started<TransportResult<void>> written{sdk->write({
      {R"({"jsonrpc":"2.0","id":"b:1","result":)" + large_result("1", 16 * kUnreadAnswerBytes) + "}", ""},
      {R"({"jsonrpc":"2.0","method":"bridge/event"})", ""},
      {R"({"jsonrpc":"2.0","id":7,"method":"runtime/hello"})", ""},
      {R"({"jsonrpc":"2.0","id":"b:2","result":2})", ""},
  })};

  // A request of the SDK goes through at once, even past an event that waits.
  auto hello = run(inbound->receive());
  ASSERT_TRUE(hello);
  EXPECT_EQ(std::get<RpcRequest>(hello->message).id, 7);
  EXPECT_FALSE(large.done());

  auto event = run(inbound->receive());
  ASSERT_TRUE(event);
  EXPECT_TRUE(std::holds_alternative<EventBatch>(event->message));
  EXPECT_TRUE(large.done());
  EXPECT_FALSE(small.done());
  event->ack.send();
  run(small.join());
  EXPECT_EQ(small.result().value().value.view().int64(), 2);
}

TEST_F(LargeAnswerTest, AReplyBehindItWaitsForItAndSoDoesAnotherLargeOne) {
  auto first = start(peer->request("m", {}));
  auto second = start(peer->request("m", {}));
  auto third = start(peer->request("m", {}));
  testing::Started<TransportResult<void>> written{sdk->write({
      {R"({"jsonrpc":"2.0","id":"b:1","result":)" + large_result("1", 16 * kUnreadAnswerBytes) + "}", ""},
      {R"({"jsonrpc":"2.0","id":"b:2","result":)" + large_result("2") + "}", ""},
      {R"({"jsonrpc":"2.0","id":"b:3","result":3})", ""},
  })};

  run(third.join());
  EXPECT_TRUE(first.done());
  EXPECT_TRUE(second.done());
  EXPECT_EQ(second.result().value().value.view().array()->size(), kUnreadAnswerBytes / 2);
  EXPECT_EQ(third.result().value().value.view().int64(), 3);
}

// 32 MiB of strings, as the snapshot of a large page is.
std::string answer_of_32_mib(std::string_view id) {
  constexpr std::size_t kStrings = 32 * 1024;
  const std::string string = '"' + std::string(1022, 's') + '"';
  std::string header = fmt::format(R"({{"jsonrpc":"2.0","id":"{}","result":[)", id);
  header.reserve(header.size() + kStrings * (string.size() + 1) + 2);
  for (std::size_t at = 0; at < kStrings; ++at) header.append(at == 0 ? "" : ",").append(string);
  return header + "]}";
}

// An event of about 2 KiB, as those that carry nodes of a page are.
TransportFrame numbered_event(std::size_t n) {
  return {fmt::format(R"({{"jsonrpc":"2.0","method":"bridge/event","params":{{"n":{},"node":"{}"}}}})", n,
                      std::string(2000, 'x')),
          ""};
}

struct Dispatched {
  std::vector<std::int64_t> events;
  // How many events came in each message of them.
  std::vector<std::size_t> batches;
  std::vector<std::int64_t> requests;
  // Whether the large answer had reached its caller when the first event was handed on.
  bool answered_first = false;
};

// The request loop's part, until it has seen `events` events and `requests` requests.
Task<Dispatched> dispatch(InboundQueue& inbound, std::size_t events, std::size_t requests,
                          testing::Started<RpcResult<BridgeReply>>& large) {
  Dispatched seen;
  while (seen.events.size() < events || seen.requests.size() < requests) {
    auto next = co_await inbound.receive();
    if (!next) break;
    if (const auto* request = std::get_if<RpcRequest>(&next->message)) {
      seen.requests.push_back(request->id);
      continue;
    }
    if (seen.events.empty()) seen.answered_first = large.done();
    auto* batch = std::get_if<EventBatch>(&next->message);
    const EventBatch received = batch ? std::move(*batch) : EventBatch{std::get<RpcNotification>(next->message)};
    for (const RpcNotification& event : received) {
      seen.events.push_back(json::View(event.params)["n"].int64().value_or(-1));
    }
    seen.batches.push_back(received.size());
    next->ack.send();
  }
  co_return seen;
}

TEST_F(LargeAnswerTest, TenThousandEventsBehindA32MiBAnswerAllReachTheRequestLoopInOrder) {
  constexpr std::size_t kEvents = 10'000;
  auto large = start(peer->request("m", {}));
  std::vector<TransportFrame> frames{{answer_of_32_mib("b:1"), ""}};
  for (std::size_t n = 0; n < kEvents; ++n) frames.push_back(numbered_event(n));
  frames.push_back({R"({"jsonrpc":"2.0","id":7,"method":"runtime/hello"})", ""});
  testing::Started<TransportResult<void>> written{sdk->write(std::move(frames))};

  const Dispatched seen = run(dispatch(*inbound, kEvents, 1, large));
  ASSERT_EQ(seen.events.size(), kEvents);
  for (std::size_t n = 0; n < kEvents; ++n) ASSERT_EQ(seen.events[n], static_cast<std::int64_t>(n));
  EXPECT_TRUE(seen.answered_first);
  EXPECT_THAT(seen.requests, ElementsAre(7));
  EXPECT_EQ(large.result().value().value.view().array()->size(), 32u * 1024);
  run(written.join());
  EXPECT_TRUE(written.result());
  EXPECT_FALSE(peer->is_closed());
}

// Holds the parse of the answer that it reads until it is let go.
class HeldSink final : public json::ValueSink, json::ValueReader {
 public:
  json::ValueReader& start() override {
    released_.wait();
    return *this;
  }
  void finish() override {}
  void scalar(const json::Scalar& /*value*/) override {}

  void let_go() { release_.set_value(); }

 private:
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
};

// So that a fault fails the test rather than hangs it.
constexpr base::Duration kHangGuard = 60s;

// A page that floods events while an answer of the runtime is being read: the SDK's own messages behind the flood are
// neither held up by it nor by the parse.
TEST_F(LargeAnswerTest, TheSdksMessagesPassAFloodOfEventsWaitingBehindAnAnswerInReading) {
  constexpr std::size_t kEvents = 200'000;
  const auto sink = std::make_shared<HeldSink>();
  auto large = start(peer->request("m", {}, {}, LateAnswer::Drop, ExpectedAnswer(sink)));
  std::vector<TransportFrame> frames{
      {R"({"jsonrpc":"2.0","id":"b:1","result":)" + large_result("1", 2 * kUnreadAnswerBytes) + "}", ""}};
  for (std::size_t n = 0; n < kEvents; ++n) {
    frames.push_back({fmt::format(R"({{"jsonrpc":"2.0","method":"bridge/event","params":{{"n":{}}}}})", n), ""});
  }
  frames.push_back({R"({"jsonrpc":"2.0","method":"runtime/cancel","params":{"id":3}})", ""});
  frames.push_back({R"({"jsonrpc":"2.0","id":7,"method":"runtime/hello"})", ""});
  testing::Started<TransportResult<void>> written{sdk->write(std::move(frames))};

  auto cancel = run(async::with_timeout(kHangGuard, inbound->receive()));
  ASSERT_TRUE(cancel && *cancel);
  EXPECT_EQ(std::get<RpcNotification>((*cancel)->message).method, "runtime/cancel");
  (*cancel)->ack.send();
  auto hello = run(async::with_timeout(kHangGuard, inbound->receive()));
  ASSERT_TRUE(hello && *hello);
  EXPECT_EQ(std::get<RpcRequest>((*hello)->message).id, 7);
  EXPECT_FALSE(large.done());

  sink->let_go();
  const Dispatched seen = run(dispatch(*inbound, kEvents, 0, large));
  ASSERT_EQ(seen.events.size(), kEvents);
  for (std::size_t n = 0; n < kEvents; ++n) ASSERT_EQ(seen.events[n], static_cast<std::int64_t>(n));
  EXPECT_TRUE(seen.answered_first);
  // Parked together, they were handed on in batches, each acknowledged once, and nearly all of them full.
  EXPECT_LE(std::ranges::max(seen.batches), kMaxBatchEvents);
  EXPECT_LE(seen.batches.size(), kEvents / kMaxBatchEvents * 11 / 10);
  EXPECT_TRUE(large.result());
  run(written.join());
  EXPECT_FALSE(peer->is_closed());
}

// A batch of larger events holds no more than its bytes allow; an event too large to wait undecoded goes on its own.
TEST_F(LargeAnswerTest, ABatchOfLargerEventsStopsAtItsBytes) {
  const auto sink = std::make_shared<HeldSink>();
  auto large = start(peer->request("m", {}, {}, LateAnswer::Drop, ExpectedAnswer(sink)));
  std::vector<TransportFrame> frames{
      {R"({"jsonrpc":"2.0","id":"b:1","result":)" + large_result("1", 2 * kUnreadAnswerBytes) + "}", ""}};
  constexpr std::size_t kEvents = 100;
  for (std::size_t n = 0; n < kEvents; ++n) frames.push_back(numbered_event(n));
  const std::size_t event_bytes = frames.back().header.size();
  frames.push_back({fmt::format(R"({{"jsonrpc":"2.0","method":"bridge/event","params":{{"n":{},"node":"{}"}}}})",
                                kEvents, std::string(kMaxBatchBytes, 'x')),
                    ""});
  frames.push_back({R"({"jsonrpc":"2.0","id":7,"method":"runtime/hello"})", ""});
  testing::Started<TransportResult<void>> written{sdk->write(std::move(frames))};
  auto hello = run(async::with_timeout(kHangGuard, inbound->receive()));
  ASSERT_TRUE(hello && *hello);

  sink->let_go();
  const Dispatched seen = run(dispatch(*inbound, kEvents + 1, 0, large));
  ASSERT_EQ(seen.events.size(), kEvents + 1);
  for (std::size_t n = 0; n <= kEvents; ++n) ASSERT_EQ(seen.events[n], static_cast<std::int64_t>(n));
  const std::size_t full = kMaxBatchBytes / event_bytes;
  const std::vector<std::size_t> expected{full, full, full, kEvents - 3 * full, 1};
  EXPECT_EQ(seen.batches, expected);
  run(written.join());
}

// An event that breaks the protocol in the middle of a run ends the connection where it was read: nothing written after
// it is routed, the SDK's own messages included.
TEST_F(LargeAnswerTest, ABrokenEventInARunEndsTheConnectionThere) {
  // The input is closed once the connection ends, and what the SDK writes after that fails.
  void (*const previous_handler)(int) = std::signal(SIGPIPE, SIG_IGN);
  const base::ScopeExit restore([&] { std::signal(SIGPIPE, previous_handler); });
  std::vector<TransportFrame> frames;
  for (std::size_t n = 0; n < 100; ++n) frames.push_back(numbered_event(n));
  frames.push_back({R"({"jsonrpc":"2.0","method":"bridge/event","params":[)", ""});
  for (std::size_t n = 100; n < 200; ++n) frames.push_back(numbered_event(n));
  frames.push_back({R"({"jsonrpc":"2.0","id":7,"method":"runtime/hello"})", ""});
  testing::Started<TransportResult<void>> written{sdk->write(std::move(frames))};
  auto never = start(peer->request("m", {}));

  std::vector<std::int64_t> events;
  while (auto next = run(async::with_timeout(kHangGuard, inbound->receive())).value()) {
    ASSERT_FALSE(std::holds_alternative<RpcRequest>(next->message));
    for (const RpcNotification& event : std::get<EventBatch>(next->message)) {
      events.push_back(json::View(event.params)["n"].int64().value());
    }
    next->ack.send();
  }
  for (std::size_t n = 0; n < events.size(); ++n) ASSERT_EQ(events[n], static_cast<std::int64_t>(n));
  EXPECT_LE(events.size(), 100u);
  EXPECT_THAT(peer->close_reason().text(), ::testing::StartsWith("RPC protocol violation: invalid JSON-RPC header: "));
  EXPECT_EQ(never.result().error().text(), peer->close_reason().text());
  run(written.join());
}

TEST_F(LargeAnswerTest, ALargeReplyBehindAParkedEventWaitsForIt) {
  auto first = start(peer->request("m", {}));
  auto second = start(peer->request("m", {}));
  testing::Started<TransportResult<void>> written{sdk->write({
      {answer_of_32_mib("b:1"), ""},
      numbered_event(0),
      {R"({"jsonrpc":"2.0","id":"b:2","result":)" + large_result("2") + "}", ""},
      {R"({"jsonrpc":"2.0","id":7,"method":"runtime/hello"})", ""},
  })};

  // The hello is routed once the second answer is in reading, and the event once the first has reached its caller.
  std::optional<InboundMessage> event;
  for (std::size_t requests = 0; !event || requests == 0;) {
    auto next = run(inbound->receive());
    ASSERT_TRUE(next);
    if (std::holds_alternative<RpcRequest>(next->message)) ++requests;
    if (std::holds_alternative<EventBatch>(next->message)) event = std::move(next);
  }
  EXPECT_TRUE(first.done());
  // Read to its end, the second answer still waits for the event before it.
  run_until_idle();
  EXPECT_FALSE(second.done());
  event->ack.send();
  run(second.join());
  EXPECT_EQ(second.result().value().value.view().array()->size(), kUnreadAnswerBytes / 2);
}

}  // namespace
}  // namespace galvertine::protocol
