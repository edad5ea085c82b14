/*
 * Feeds messages to a running connection and checks the replies, the reason the peer was closed
 * and whether `serving` has finished. A `goto` whose answer is held back, or a session lock taken
 * by the test, keeps one request active while other messages arrive. That makes visible what
 * happens to running work on a duplicate ID, a cancel, a shutdown or the end of input. The last
 * tests cover event delivery, a task that throws and the order of checks in an agent turn.
 */
#include "runtime/methods/method_call.h"
#include "runtime/runtime_fixture.h"
#include "support/log_capture.h"

namespace galvertine::runtime {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::SdkAnswer;

class RequestLoopTest : public RuntimeTest {
 protected:
  // The request stays active until `finish_navigation` answers it. That helper answers the latest
  // `goto`, so hold only one at a time.
  void start_held_navigation(std::int64_t id) {
    sdk.once("goto", SdkAnswer::hold());
    send(id, "browser/go", {{"sessionId", session}, {"url", "u"}});
  }
  void finish_navigation() {
    sdk.answer(sdk.last("goto"));
    run_until_idle();
  }

  const std::string session = add_session();
};

TEST_F(RequestLoopTest, AnActiveIdIsRefusedAndFreeAgainAfterItsReply) {
  start_held_navigation(-3);
  // The ID is checked before the method runs: this shutdown is refused and the loop goes on
  // serving.
  send(-3, "runtime/shutdown");
  finish_navigation();
  // The ID is accepted again, so this request gets as far as the method lookup, which is
  // case-sensitive.
  send(-3, "Runtime/hello");
  EXPECT_THAT(replies_to(-3), ElementsAre("BAD_REQUEST: duplicate active request ID: -3", HasSubstr(R"("ok":true)"),
                                          "METHOD_NOT_FOUND: unknown method: Runtime/hello"));
}

TEST_F(RequestLoopTest, ACancelledRequestIsNeverAnsweredEvenIfItFailsOtherwise) {
  start_held_navigation(7);
  cancel(7);
  // Cancelling an ID that is not active has no effect and does not close the connection.
  cancel(12345);
  sdk.answer(sdk.last("goto"), SdkAnswer::error("TIMEOUT"));
  run_until_idle();
  EXPECT_THAT(sdk.replies(), IsEmpty());

  send(7, "runtime/hello");
  EXPECT_THAT(replies_to(7), ElementsAre(HasSubstr("protocolVersion")));
}

TEST_F(RequestLoopTest, ACancelWithoutAnIntegerIdEndsTheConnection) {
  // An unknown notification is ignored; the close reason below comes from the cancel after it.
  // There 7.0 is refused because the ID has to be written as an integer.
  input.send(R"("method":"unknown/notification")");
  input.send(R"("method":"runtime/cancel","params":{"id":7.0})");
  send(1, "runtime/hello");
  EXPECT_EQ(sdk.peer().close_reason().text(), "RPC peer is closed: runtime/cancel requires a numeric params.id");
  EXPECT_TRUE(serving.done());
  EXPECT_THAT(sdk.replies(), IsEmpty());
}

TEST_F(RequestLoopTest, ACancelWithAnAttachmentEndsTheConnection) {
  input.send(R"("method":"runtime/cancel","params":{"id":7})", "x");
  run_until_idle();
  EXPECT_EQ(sdk.peer().close_reason().text(), "RPC peer is closed: runtime/cancel does not accept an attachment");
}

TEST_F(RequestLoopTest, ShutdownAnswersFirstThenCancelsAndWaitsForWhatIsRunning) {
  start_held_navigation(1);
  send(2, "runtime/shutdown");
  // No amount of time ends the held `goto`, so the loop is still waiting here. The shutdown has
  // been answered and the session is already gone from the table, but the peer stays open for the
  // running request.
  advance(1h);
  EXPECT_THAT(replies_to(2), ElementsAre(R"({"ok":true})"));
  EXPECT_FALSE(state.sessions.get_session(session));
  EXPECT_FALSE(sdk.peer().is_closed());

  finish_navigation();
  EXPECT_THAT(replies_to(1), IsEmpty());
  // The cancelled navigation stops after `goto`: it asks for neither the URL nor the title and
  // sends no reply.
  EXPECT_THAT(sdk.names(), ElementsAre("goto"));
  EXPECT_EQ(sdk.peer().close_reason().text(), "RPC peer is closed: runtime shutdown requested");
  EXPECT_TRUE(serving.done());
}

TEST_F(RequestLoopTest, TheEndOfInputCancelsNothingAndWaitsForEveryRequest) {
  const testing::LogCapture log;
  // Holding the session's lock keeps the request waiting before its first bridge call, so the
  // input ends while it is still pending.
  auto busy = state.sessions.get_session(session).value()->operation_lock.try_acquire();
  send(1, "browser/go", {{"sessionId", session}, {"url", "u"}});
  input.end();
  advance(1h);
  EXPECT_FALSE(serving.done());
  EXPECT_TRUE(state.sessions.get_session(session));

  // With the lock free the request runs at last, but the peer closed when the input ended. It
  // therefore fails with a bridge error, which is read from the log. The logged duration is the
  // hour advanced above, 3600000 ms.
  busy.reset();
  run_until_idle();
  EXPECT_TRUE(serving.done());
  EXPECT_FALSE(state.sessions.get_session(session));
  EXPECT_EQ(json::to_string(log.events("rpc").at(0).fields),
            R"({"duration_ms":3600000,"error":"browser bridge failed: RPC peer is closed: transport reached EOF",)"
            R"("method":"browser/go","ok":false,"param_bytes":62})");
}

TEST_F(RequestLoopTest, EventsReachTheirRouteInOrder) {
  // Both callbacks append to the same string, so it shows the order of events and faults relative
  // to each other.
  struct Recorder final : event_router::EventDelivery {
    void deliver(event_router::BridgeEventNotification event) override { seen += json::to_string(event.args); }
    void report_fault(event_router::IntakeFault, std::string_view) override { seen += "fault"; }
    std::string seen;
  };
  const auto recorder = std::make_shared<Recorder>();
  state.event_router.subscribe_bridge_event("s", {.expected_method = "e", .delivery = recorder});
  input.send(R"("method":"bridge/event","params":{"subscriptionId":"s","event":"e","args":[1]})");
  // The attachment turns this event into a fault, reported in its place in the sequence. The
  // subscription survives it, as event 3 shows.
  input.send(R"("method":"bridge/event","params":{"subscriptionId":"s","event":"e","args":[2]})", "bytes");
  input.send(R"("method":"bridge/event","params":{"subscriptionId":"s","event":"e","args":[3]})");
  run_until_idle();
  EXPECT_EQ(recorder->seen, "[1]fault[3]");
}

TEST_F(RequestLoopTest, ATaskThatEndsAbnormallyStopsTheLoopWithoutAnotherMessage) {
  struct FailingSink final : logging::Sink {
    void record(const logging::Event&) override { throw std::runtime_error("out of memory"); }
  } sink;
  // Declared after `sink`, so it is destroyed first and the sink is still alive until then.
  const testing::LogCapture restores_logging;
  logging::install_sink(&sink);
  // The exception leaves the loop through `send`, which runs it until idle. The ID and method are
  // put in front of the original message.
  EXPECT_THAT([&] { send(7, "runtime/hello"); },
              ::testing::ThrowsMessage<std::exception>("request 7 (runtime/hello): out of memory"));
}

TEST_F(RequestLoopTest, AnAgentTurnChecksTheCapabilityBeforeTheLockAndTheKeyAfterIt) {
  const json::Value params;
  const MethodCall method_call{.state = state, .params = params};
  const std::string limited = add_session("page", protocol::CapabilityMode::NavigationOnly);
  // With this lock taken, a turn that waited for it first could not finish. Getting the capability
  // error shows that the check comes earlier.
  const auto limited_busy = state.sessions.get_session(limited).value()->operation_lock.try_acquire();
  EXPECT_EQ(run(take_agent_turn(method_call, limited, "check")).error().reply()->message,
            "check is unavailable in a navigationOnly session");

  start_held_navigation(1);
  auto turn = start(take_agent_turn(method_call, session, "run"));
  // The missing API key is not reported yet, because the turn is still waiting for the navigation
  // to give up the lock.
  EXPECT_FALSE(turn.done());
  finish_navigation();
  EXPECT_EQ(turn.result().error().reply()->code, "API_KEY_REQUIRED");
}

}  // namespace
}  // namespace galvertine::runtime
