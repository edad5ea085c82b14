#include "logging/log.h"

#include <gmock/gmock.h>

#include "async/pool.h"
#include "logging/files/line_format.h"
#include "support/async_test.h"
#include "support/log_capture.h"

namespace galvertine::logging {
namespace {

using ::testing::ElementsAre;
using testing::LogCapture;

struct CountingError {
  int* conversions;
  std::string text() const {
    ++*conversions;
    return "broken";
  }
};

TEST(Level, ParsesItsWordsAndNothingElse) {
  const std::pair<std::string_view, std::optional<LogLevel>> cases[] = {
      {"0", LogLevel::Off},
      {"OFF", LogLevel::Off},
      {"none", LogLevel::Off},
      {"info", LogLevel::Info},
      {" Debug\u00a0", LogLevel::Debug},
      {"trace", LogLevel::Debug},
      {"", std::nullopt},
      {"verbose", std::nullopt},
  };
  for (const auto& [text, level] : cases) EXPECT_EQ(parse_log_level(text), level) << text;
}

TEST(Level, OnlyRisesAndReachesCallSitesAlreadyUsed) {
  const LogCapture log(LogLevel::Off);
  int conversions = 0;
  for (const char* level : {"bogus", "info", "debug", "off"}) {
    raise_log_level(level);
    debug("target", fmt::format("debug at {}", level), {{"error", CountingError{&conversions}}});
    warn("target", fmt::format("warn at {}", level));
  }
  EXPECT_THAT(log.messages(),
              ElementsAre("warn at info", "debug at debug", "warn at debug", "debug at off", "warn at off"));
  EXPECT_EQ(conversions, 2);
}

TEST(LineFormat, KeepsTheOrderOfFieldsAndSpansOnOneLine) {
  const LogCapture log;
  const Span outer("op", {{"run_id", "op_1"}});
  const Span inner("step");
  warn("a::b", "it failed",
       {{"url", "x\nERROR"}, {"n", 2}, {"cost", 1.0}, {"none", std::optional<int>()}, {"codes", std::vector{"c"}}});
  Event event = log.events().at(0);
  event.time = base::WallTime(1'704'448'800s + 12us);

  EXPECT_EQ(format_text_line(event), R"(2024-01-05T10:00:00.000012Z  WARN op{run_id="op_1"}:step: it failed )"
                                     R"(url="x\nERROR" n=2 cost=1.0 none=null codes=["c"])"
                                     "\n");
  EXPECT_EQ(format_json_line(event),
            R"({"timestamp":"2024-01-05T10:00:00.000012Z","level":"WARN","fields":{"message":"it failed",)"
            R"("url":"x\nERROR","n":2,"cost":1.0,"none":null,"codes":["c"]},"target":"a::b","span":{"name":"step"},)"
            R"("spans":[{"run_id":"op_1","name":"op"},{"name":"step"}]})"
            "\n");
}

Task<> log_inside_span(std::string name) {
  const Span span(name);
  co_await async::sleep_for(1s);
  info("target", name);
  co_await async::run_on_pool([name] { info("target", name); });
}

using SpanTest = testing::AsyncTest;

TEST_F(SpanTest, FollowsItsTaskAndNotTheThread) {
  const LogCapture log;
  const auto first = start(log_inside_span("first"));
  const auto second = start(log_inside_span("second"));
  info("target", "outside");
  advance(1s);

  ASSERT_EQ(log.events().size(), 5u);
  EXPECT_TRUE(log.events("outside").at(0).spans.empty());
  for (const char* name : {"first", "second"}) {
    for (const Event& event : log.events(name))
      EXPECT_THAT(event.spans, ElementsAre(::testing::Field(&SpanRecord::name, name)));
  }
}

}  // namespace
}  // namespace galvertine::logging
