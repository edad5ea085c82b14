// The two threads between the loop and the SDK, joined to each other by a pipe.
#include "protocol/wire/transport.h"

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include <fmt/format.h>

#include "support/async_test.h"
#include "support/pipe.h"

namespace galvertine::protocol {
namespace {

// Together far more than the pipe holds and the reader may get ahead by, so each thread has to wait for the other.
constexpr std::int64_t kFrameCount = 400;
constexpr std::size_t kAttachmentBytes = 8 * 1024;

TransportFrame request_frame(std::int64_t id) {
  return {fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"m"}})", id), std::string(kAttachmentBytes, 'a')};
}

Task<TransportResult<void>> write_requests(std::unique_ptr<FrameOutput> output) {
  for (std::int64_t id = 0; id < kFrameCount; id += 2) {
    CO_TRY(co_await output->write({request_frame(id), request_frame(id + 1)}));
  }
  co_return {};
}

class TransportTest : public testing::AsyncTest {
 protected:
  TransportTest() : AsyncTest(async::TimeMode::Real) {}
  ~TransportTest() override { std::signal(SIGPIPE, previous_handler); }

  void (*previous_handler)(int) = std::signal(SIGPIPE, SIG_IGN);
  testing::Pipe pipe;
  std::unique_ptr<MessageInput> input = read_messages_from(std::move(pipe.reading));
  testing::Started<TransportResult<void>> writer{write_requests(write_frames_to(std::move(pipe.writing)))};
};

TEST_F(TransportTest, DeliversEveryFrameInOrderAndThenTheEnd) {
  for (std::int64_t id = 0; id < kFrameCount; ++id) {
    const auto request = std::get<RpcRequest>(run(input->next()).value());
    ASSERT_EQ(request.id, id);
    ASSERT_EQ(request.attachment.size(), kAttachmentBytes);
  }
  EXPECT_EQ(run(input->next()).error().kind(), RpcError::Kind::Closed);
  EXPECT_TRUE(writer.result());
}

TEST_F(TransportTest, AnAbandonedInputHangsUpOnTheWriter) {
  ASSERT_TRUE(run(input->next()));
  input.reset();
  run(writer.join());
  EXPECT_EQ(writer.result().error().text, fmt::format("transport I/O error: Broken pipe (os error {})", EPIPE));
}

TEST_F(TransportTest, AnAbandonedWriteCutsNoFrameShort) {
  ASSERT_TRUE(run(input->next()));
  writer.abort();
  RpcResult<IncomingMessage> message = run(input->next());
  while (message) message = run(input->next());
  EXPECT_EQ(message.error().kind(), RpcError::Kind::Closed);
}

#if defined(F_SETPIPE_SZ)
// A writer that comes back to the pipe only now and then puts as much through at each turn as the pipe holds.
class InputPipeTest : public testing::AsyncTest {
 protected:
  InputPipeTest() : AsyncTest(async::TimeMode::Real) {}
};

TEST_F(InputPipeTest, TheInputWidensItsPipe) {
  testing::Pipe pipe;
  const int writing = pipe.writing.get();
  ASSERT_LT(::fcntl(writing, F_GETPIPE_SZ), 1024 * 1024);
  const std::unique_ptr<MessageInput> input = read_messages_from(std::move(pipe.reading));
  EXPECT_EQ(::fcntl(writing, F_GETPIPE_SZ), 1024 * 1024);
}
#endif

// The thread that reads the frames only checks a small event, which is built where it is handled; a large one, or one
// with an attachment, is built as it comes.
class EventInputTest : public testing::AsyncTest {
 protected:
  EventInputTest() : AsyncTest(async::TimeMode::Real) {}

  testing::Pipe pipe;
  std::unique_ptr<MessageInput> input = read_messages_from(std::move(pipe.reading));
  std::unique_ptr<FrameOutput> sdk = write_frames_to(std::move(pipe.writing));
};

TEST_F(EventInputTest, ASmallEventIsHandedOnAsTheTextOfItsFrame) {
  const std::string event = R"({"jsonrpc":"2.0","method":"bridge/event","params":{"n":1}})";
  const std::string large =
      R"({"jsonrpc":"2.0","method":"bridge/event","params":")" + std::string(kUndecodedEventBytes, 'x') + R"("})";
  ASSERT_TRUE(run(sdk->write({{event, ""}, {event, "bytes"}, {large, ""}})));

  EXPECT_EQ(std::get<UndecodedEvents>(run(input->next()).value()).header(0), event);
  EXPECT_EQ(std::get<RpcNotification>(run(input->next()).value()).attachment, "bytes");
  EXPECT_EQ(std::get<RpcNotification>(run(input->next()).value()).params.as_string().size(), kUndecodedEventBytes);
}

// A burst of small events, as the SDK writes those that piled up behind a large answer, crosses from the reading thread
// in a few runs rather than one message each, in the order in which the events came.
TEST_F(EventInputTest, SmallEventsReadTogetherCrossAsRuns) {
  constexpr int kEvents = 2000;
  std::vector<TransportFrame> frames;
  for (int n = 0; n < kEvents; ++n) {
    frames.push_back({fmt::format(R"({{"jsonrpc":"2.0","method":"bridge/event","params":{{"n":{}}}}})", n), ""});
  }
  frames.push_back({R"({"jsonrpc":"2.0","id":7,"method":"runtime/hello"})", ""});
  ASSERT_TRUE(run(sdk->write(std::move(frames))));
  // Long enough for the thread to have read them all, since they take far less than it may get ahead by.
  std::this_thread::sleep_for(500ms);

  std::vector<std::int64_t> events;
  std::size_t messages = 0;
  while (true) {
    auto message = run(input->next()).value();
    if (std::holds_alternative<RpcRequest>(message)) break;
    const auto& run_of_events = std::get<UndecodedEvents>(message);
    for (std::size_t index = 0; index < run_of_events.count(); ++index) {
      events.push_back(json::View(run_of_events.decode(index).value().params)["n"].int64().value());
    }
    ++messages;
  }
  ASSERT_EQ(events.size(), static_cast<std::size_t>(kEvents));
  for (int n = 0; n < kEvents; ++n) ASSERT_EQ(events[n], n);
  EXPECT_LT(messages, static_cast<std::size_t>(kEvents / 10));
}

}  // namespace
}  // namespace galvertine::protocol
