#include "logging/files/retention.h"

#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "logging/files/file_names.h"
#include "support/files.h"

namespace galvertine::logging {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMegabyte = 1024 * 1024;
constexpr auto kDay = 24h;

class SweepTest : public ::testing::Test {
 protected:
  fs::path add(const std::string& name, base::Duration age, std::uint64_t size = 1) const {
    const fs::path path = root.path() / name;
    fs::create_directories(path.parent_path());
    testing::write_file(path, "");
    fs::resize_file(path, size);
    set_age(path, age);
    return path;
  }

  static void set_age(const fs::path& path, base::Duration age) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
  }
  static std::uint64_t stamp(std::chrono::minutes age) { return base::unix_millis(base::wall_now() - age); }
  static std::string operation(std::chrono::minutes age) {
    return fmt::format("screenshots/op_{}_0a1B2c3D", stamp(age));
  }

  void sweep(RetentionLimits limits) const { log_retention_sweep(root.path(), limits); }

  // Keeps the date from changing under a test.
  base::ManualClock clock;
  testing::TemporaryDirectory root;
};

TEST_F(SweepTest, DeletesByAgeOnlyWhatItRecognises) {
  const std::string shots = operation(9 * kDay);
  const fs::path deleted[] = {
      add("galvertine-2024-01-05.log", 8 * kDay),
      add("debug-2024-01-05-42.jsonl", 8 * kDay),
      add(fmt::format("{}/iter-3-{}.jpg", shots, stamp(8 * kDay)), 0s),
      add(fmt::format("{}/.pending-3-{}-1.tmp", shots, stamp(8 * kDay)), 0s),
  };
  const fs::path kept[] = {
      add("galvertine-2024-01-06.log", 6 * kDay),
      add("galvertine.log", 30 * kDay),
      add(debug_log_name(utc_date_stamp()), 30 * kDay),
      add("galvertine-2024-1-05.log", 30 * kDay),
      add("galvertine.log.1", 30 * kDay),
      add("debug-2024-01-05-.jsonl", 30 * kDay),
      add(fmt::format("{}/iter-4-{}.jpg", shots, stamp(6 * kDay)), 30 * kDay),
      add(shots + "/iter-5-18446744073709551615.jpg", 30 * kDay),
      add(shots + "/iter-x-1.jpg", 30 * kDay),
      add("screenshots/op_1_0a1b2c3/iter-1-1.jpg", 30 * kDay),
  };

  sweep({.days = 0, .max_megabytes = 0});
  sweep({.days = UINT64_MAX, .max_megabytes = UINT64_MAX});
  for (const fs::path& path : deleted) EXPECT_TRUE(fs::exists(path)) << path;

  sweep({.days = 7});
  for (const fs::path& path : deleted) EXPECT_FALSE(fs::exists(path)) << path;
  for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
}

TEST_F(SweepTest, DeletesTheOldestUntilTheSizeFitsAndCountsWhatIsProtected) {
  const fs::path current = add("galvertine.log", 9h, kMegabyte);
  const fs::path other_process = add(fmt::format("debug-{}-4242.jsonl", utc_date_stamp()), 9h, kMegabyte);
  const fs::path stale = add(fmt::format("{}/.pending-1-{}-0.tmp", operation(5h), stamp(4h)), 0s, kMegabyte);
  const fs::path older = add("galvertine-2024-01-06.log", 3h, kMegabyte);
  const fs::path newer = add("galvertine-2024-01-05.log", 2h, kMegabyte);
  const fs::path in_progress = add(fmt::format("{}/.pending-2-{}-0.tmp", operation(5h), stamp(30min)), 0s, kMegabyte);

  sweep({.max_megabytes = 3});
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(older));
  EXPECT_TRUE(fs::exists(newer));

  sweep({.max_megabytes = 1});
  EXPECT_FALSE(fs::exists(newer));
  for (const fs::path& path : {current, other_process, in_progress}) EXPECT_TRUE(fs::exists(path)) << path;
}

TEST_F(SweepTest, TellsApartLogFilesChangedWithinOneSecond) {
  // Each name is the older one once, so that neither the names nor the listing order can pass for the time.
  for (const bool first_is_older : {true, false}) {
    const auto second = std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() - 3h);
    const fs::path first = add("galvertine-2024-01-05.log", 0s, kMegabyte);
    const fs::path last = add("galvertine-2024-01-06.log", 0s, kMegabyte);
    fs::last_write_time(first, second + (first_is_older ? 200ms : 800ms));
    fs::last_write_time(last, second + (first_is_older ? 800ms : 200ms));

    sweep({.max_megabytes = 1});
    EXPECT_EQ(fs::exists(first), !first_is_older);
    EXPECT_EQ(fs::exists(last), first_is_older);
    fs::remove(first);
    fs::remove(last);
  }
}

TEST_F(SweepTest, RemovesAnEmptyOperationDirectoryOnlyWhenItsNameAndItsLastChangeAreOld) {
  const auto make = [&](std::chrono::minutes named, base::Duration changed) {
    const fs::path path = root.path() / operation(named);
    fs::create_directories(path);
    set_age(path, changed);
    return path;
  };
  const fs::path old = make(2h, 2h);
  const fs::path touched = make(3h, 0s);
  const fs::path young = make(10min, 2h);

  sweep({});
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(touched));
  EXPECT_TRUE(fs::exists(young));
}

TEST_F(SweepTest, FollowsNoSymbolicLink) {
  const fs::path shot = add("elsewhere/op_1_0a1b2c3d/iter-1-1.jpg", 30 * kDay);
  fs::create_directory_symlink(root.path() / "elsewhere", root.path() / "screenshots");
  fs::create_symlink(shot, root.path() / "galvertine-2024-01-05.log");
  sweep({});
  EXPECT_TRUE(fs::exists(shot));
  EXPECT_TRUE(fs::is_symlink(root.path() / "galvertine-2024-01-05.log"));
}

TEST_F(SweepTest, TheWorkerServesTheFirstRequestAtOnce) {
  const fs::path archive = add("galvertine-2024-01-05.log", 8 * kDay);
  RetentionHandle handle(root.path(), {});
  ASSERT_TRUE(handle.start_worker());
  handle.request_sweep();
  while (fs::exists(archive)) std::this_thread::yield();
}

TEST(SweepSchedule, SweepsHourlyAndOnRequestAtMostOnceAMinute) {
  const base::Instant start;
  SweepSchedule schedule(start);
  EXPECT_FALSE(schedule.take_due(start + 5s));

  schedule.request();
  EXPECT_TRUE(schedule.take_due(start + 5s));
  schedule.request();
  schedule.request();
  EXPECT_FALSE(schedule.take_due(start + 64s));
  EXPECT_TRUE(schedule.take_due(start + 65s));

  EXPECT_EQ(schedule.next_due(), start + 1h);
  EXPECT_TRUE(schedule.take_due(start + 61min));
  EXPECT_EQ(schedule.next_due(), start + 121min);
}

}  // namespace
}  // namespace galvertine::logging
