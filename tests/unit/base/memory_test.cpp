// What the allocator gives back to the system, and the pages taken ahead of a reader, seen in what is resident.
#include "base/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace galvertine::base {
namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define GALVERTINE_OWN_ALLOCATOR 1
#endif
#endif

#if defined(__GLIBC__) && defined(__linux__) && !defined(GALVERTINE_OWN_ALLOCATOR)

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kPageBytes = 4096;

std::size_t resident_bytes() {
  std::size_t pages = 0;
  std::size_t resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Every page of it resident. The writes are volatile, or the compiler would drop them as never read.
std::unique_ptr<char[]> touched_block(std::size_t bytes) {
  auto block = std::make_unique_for_overwrite<char[]>(bytes);
  volatile char* const bytes_of = block.get();
  for (std::size_t at = 0; at < bytes; at += kPageBytes) bytes_of[at] = 1;
  return block;
}

// Without the configuration glibc would raise its threshold to the first block's size when that block is freed, carve
// the second from the heap and keep its pages.
TEST(AllocatorTest, AFreedBlockOfAnAnswersSizeGoesBackAfterALargerOne) {
  configure_allocator();
  touched_block(16 * kMiB).reset();
  auto block = touched_block(8 * kMiB);
  const std::size_t held = resident_bytes();
  block.reset();
  EXPECT_LT(resident_bytes() + 6 * kMiB, held);
}

// As a pool job's reading does: many small values, all freed when the job ends.
void allocate_and_free_small_values(std::size_t bytes) {
  constexpr std::size_t kValueBytes = 200;
  std::vector<std::string> values;
  values.reserve(bytes / kValueBytes);
  for (std::size_t made = 0; made < bytes; made += kValueBytes) values.emplace_back(kValueBytes, 'x');
}

// Two pool threads, each running one job in turn while the other lives on: with a heap for each thread, the second
// would fault in a heap of its own beside the first one's freed space. It runs in a process of its own, started
// afresh, as the runtime configures its allocator before it starts a thread: a thread that an earlier test started and
// ended would leave a free heap behind that the second thread could take.
bool second_thread_reused_what_the_first_freed() {
  configure_allocator();
  std::latch first_done(1);
  std::latch all_done(1);
  std::size_t after_first = 0;
  std::jthread first([&] {
    allocate_and_free_small_values(16 * kMiB);
    after_first = resident_bytes();
    first_done.count_down();
    all_done.wait();
  });
  first_done.wait();
  std::jthread(allocate_and_free_small_values, 16 * kMiB).join();
  const std::size_t after_second = resident_bytes();
  all_done.count_down();
  return after_second < after_first + 4 * kMiB;
}

TEST(AllocatorTest, WhatOneThreadFreedServesTheNext) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(second_thread_reused_what_the_first_freed() ? 0 : 1), testing::ExitedWithCode(0), "");
}

#else

TEST(AllocatorTest, AFreedBlockOfAnAnswersSizeGoesBackAfterALargerOne) {
  GTEST_SKIP() << "only glibc's allocator is configured, and only Linux tells the resident size this way";
}

#endif

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)

// Which of the block's pages are resident, one entry a page.
std::vector<bool> resident_pages(char* block, std::size_t pages) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> flags(pages);
  EXPECT_EQ(mincore(block, pages * page, flags.data()), 0);
  std::vector<bool> resident;
  for (const unsigned char flag : flags) resident.push_back((flag & 1U) != 0);
  return resident;
}

// The pages on which the range lies, its partial first and last pages included, and no other; what a page held stays.
TEST(PreparePagesTest, TakesThePagesOfTheRangeAndNoOthers) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  constexpr std::size_t kPages = 8;
  void* const mapped = mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  char* const block = static_cast<char*>(mapped);
  block[2 * page + 5] = 'x';
  ASSERT_EQ(resident_pages(block, kPages), std::vector<bool>({false, false, true, false, false, false, false, false}));

  prepare_pages(block + 2 * page + 10, block + 5 * page + 1);
  EXPECT_EQ(resident_pages(block, kPages), std::vector<bool>({false, false, true, true, true, true, false, false}));
  EXPECT_EQ(block[2 * page + 5], 'x');
  EXPECT_EQ(block[4 * page], '\0');

  prepare_pages(block + 7 * page, block + 7 * page);
  EXPECT_FALSE(resident_pages(block, kPages)[7]);
  munmap(mapped, kPages * page);
}

#endif

}  // namespace
}  // namespace galvertine::base
