#include "runtime/process.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

#include "logging/level.h"
#include "logging/sink.h"
#include "protocol/wire/frame.h"
#include "support/pipe.h"

namespace galvertine::runtime {
namespace {

// Fails as a bug would, in the middle of a request's task.
class FaultySink final : public logging::Sink {
 public:
  void record(const logging::Event& event) override {
    if (event.message == "rpc") throw std::runtime_error("out of memory");
  }
};

// One request on an input that stays open, and no log files, so that the faulty sink stays in place.
[[noreturn]] void serve_one_request_that_fails() {
  const testing::Pipe input;
  (void)protocol::write_frame(input.writing.get(), {.header = R"({"jsonrpc":"2.0","id":1,"method":"runtime/hello"})"});
  ::dup2(input.reading.get(), STDIN_FILENO);
  ::unsetenv("GALVERTINE_LOG_DIR");
  ::unsetenv("HOME");
  static FaultySink sink;
  logging::install_sink(&sink);
  logging::set_log_level(logging::LogLevel::Debug);
  runtime_main();
}

TEST(Process, ATaskThatFailsEndsItAtOnceWithStatusOneAndOneLineOnStandardError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(serve_one_request_that_fails(), ::testing::ExitedWithCode(1),
              "\n\\[galvertine:error\\] runtime request task failed: request 1 \\(runtime/hello\\): out of memory\n$");
}

}  // namespace
}  // namespace galvertine::runtime
