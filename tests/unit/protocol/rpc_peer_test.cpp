#include "protocol/rpc_peer.h"

#include <fmt/format.h>

#include "protocol/wire/routing.h"
#include "support/async_test.h"
#include "support/pipe.h"
#include "support/scripted_input.h"

namespace galvertine::protocol {
namespace {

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
  EXPECT_EQ(forms.take("b:1").form, AnswerForm::Outline);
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

  auto forged = request();
  sdk_sends(R"("id":"b:3","result":)" + large_result() + R"(,"id":"b:2")");
  EXPECT_EQ(forged.result().error().text(), "RPC protocol violation: a response header names its ID twice: b:3");
  EXPECT_EQ(state(), forged.result().error().text());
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
  EXPECT_TRUE(std::holds_alternative<RpcNotification>(event->message));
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

}  // namespace
}  // namespace galvertine::protocol
