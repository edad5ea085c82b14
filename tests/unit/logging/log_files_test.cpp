#include "logging/files/log_files.h"

#include <thread>

#include <gmock/gmock.h>

#include "base/text.h"
#include "logging/files/file_names.h"
#include "logging/startup.h"
#include "support/files.h"
#include "support/log_capture.h"

namespace galvertine::logging {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::ScopedEnvironment;

class LogFilesTest : public ::testing::Test {
 protected:
  static void write(LogFiles& files, Severity severity, std::string message) {
    files.record({.time = base::wall_now(), .severity = severity, .message = std::move(message)});
  }
  std::string read(std::string_view name) const { return testing::read_file(directory.path() / name); }

  base::ManualClock clock;
  testing::LogCapture debug_level;
  testing::TemporaryDirectory directory;
  LogFiles files{directory.path()};
};

TEST_F(LogFilesTest, TheDebugLogTakesEverythingButOnlyAtDebugLevel) {
  set_log_level(LogLevel::Info);
  write(files, Severity::Info, "early");
  set_log_level(LogLevel::Debug);
  write(files, Severity::Debug, "detail");
  write(files, Severity::Error, "trouble");

  EXPECT_THAT(read(kTextLogName),
              AllOf(HasSubstr(" INFO early"), Not(HasSubstr("detail")), HasSubstr("ERROR trouble")));
  EXPECT_THAT(read(debug_log_name(utc_date_stamp())),
              AllOf(Not(HasSubstr("early")), HasSubstr("detail"), HasSubstr("trouble")));
}

TEST_F(LogFilesTest, ThreadsThatLogAcrossMidnightLoseNoLine) {
  constexpr std::size_t kThreads = 4;
  constexpr std::size_t kLinesEach = 200;
  const std::string first_day = utc_date_stamp();
  std::vector<std::thread> threads;
  for (std::size_t index = 0; index < kThreads; ++index) {
    threads.emplace_back([this, index] {
      for (std::size_t line = 0; line < kLinesEach; ++line) {
        if (index == 0 && line == kLinesEach / 2) clock.advance(24h);
        write(files, Severity::Info, "whole line");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  const auto count = [](const std::string& text) { return base::split(text, "whole line").size() - 1; };
  EXPECT_EQ(count(read(archive_name(first_day)) + read(kTextLogName)), kThreads * kLinesEach);
  EXPECT_EQ(count(read(debug_log_name(first_day)) + read(debug_log_name(utc_date_stamp()))), kThreads * kLinesEach);
}

TEST_F(LogFilesTest, ASecondRuntimeDoesNotReplaceTheArchiveOfTheDay) {
  LogFiles other(directory.path());
  const std::string first_day = utc_date_stamp();
  write(files, Severity::Info, "one yesterday");
  write(other, Severity::Info, "two yesterday");
  clock.advance(24h);
  write(files, Severity::Info, "one today");
  write(other, Severity::Info, "two today");

  const auto yesterday = AllOf(HasSubstr("one yesterday"), HasSubstr("two yesterday"), Not(HasSubstr("today")));
  const auto today = AllOf(HasSubstr("one today"), HasSubstr("two today"), Not(HasSubstr("yesterday")));
  EXPECT_THAT(read(archive_name(first_day)), yesterday);
  EXPECT_THAT(read(kTextLogName), today);
  EXPECT_THAT(read(debug_log_name(first_day)), yesterday);
  EXPECT_THAT(read(debug_log_name(utc_date_stamp())), today);
}

TEST_F(LogFilesTest, AFailedOpenIsTriedAgainAtTheNextLine) {
  std::filesystem::remove(directory.path());
  write(files, Severity::Info, "lost");
  std::filesystem::create_directory(directory.path());
  write(files, Severity::Info, "kept");
  EXPECT_THAT(read(kTextLogName), AllOf(HasSubstr("kept"), Not(HasSubstr("lost"))));
}

TEST(LogConfig, ALimitThatDoesNotParseKeepsItsDefault) {
  const std::pair<std::string, std::uint64_t> cases[] = {
      {" +50 ", 50}, {"0", 0}, {"", 200}, {"+", 200}, {"-1", 200}, {"1e3", 200}, {"18446744073709551616", 200}};
  for (const auto& [text, megabytes] : cases) {
    const ScopedEnvironment limit("GALVERTINE_LOG_MAX_MB", text);
    EXPECT_EQ(read_log_config().retention.max_megabytes, megabytes) << text;
  }
}

TEST(LogConfig, TheDirectoryIsUsedAsGivenOrFoundUnderHome) {
  const auto directory = [](std::optional<std::string> named, std::optional<std::string> home) {
    const ScopedEnvironment named_variable("GALVERTINE_LOG_DIR", named);
    const ScopedEnvironment home_variable("HOME", home);
    return read_log_config().directory;
  };
  EXPECT_EQ(directory(" logs ", "/Users/a"), " logs ");
  EXPECT_EQ(directory("   ", "/Users/a"), "/Users/a/Library/Logs/galvertine");
  EXPECT_EQ(directory("\xff", "/Users/a"), "/Users/a/Library/Logs/galvertine");
  EXPECT_EQ(directory(std::nullopt, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace galvertine::logging
