#include "base/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace galvertine::base {
#if defined(__GLIBC__)
namespace {

// A block at least this large has pages of its own, which go back to the system when it is freed. Below it lie the
// columns, ranges and values that the reading of every large answer makes again, a few hundred kilobytes to a few
// megabytes each: taken from the heap, they reuse the space that the last answer's freed, where pages of their own
// would each be faulted in anew, thousands of faults for the snapshot of a large page. The texts of such
// answers lie above it.
constexpr int kOwnPagesBytes = 4 * 1024 * 1024;
// Every thread allocates from the one heap.
constexpr int kHeaps = 1;
// The free space that a heap may keep at its end: as much as glibc would allow itself, so that the memory of the small
// values, which the next answer needs again, is not given back and faulted in anew at every frame.
constexpr int kKeptHeapEndBytes = 64 * 1024 * 1024;

}  // namespace
#endif

namespace {

std::uintptr_t page_size() {
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  return page;
}

}  // namespace

void configure_allocator() {
#if defined(__GLIBC__)
  // glibc raises this threshold to the size of each such block freed, up to 32 MiB. Then the text of a 20 MB answer
  // is carved from the heap, which keeps the space for good, since the small values of later frames pin it. A fixed
  // threshold keeps such texts out of the heap. It also fixes the trim threshold, which glibc would otherwise raise
  // beside it.
  mallopt(M_MMAP_THRESHOLD, kOwnPagesBytes);
  mallopt(M_TRIM_THRESHOLD, kKeptHeapEndBytes);
  // glibc would give each thread that allocates a heap of its own, up to eight a core. What a thread frees stays in its
  // heap, between the small values that are still held, and only that thread's later work can use it again. The pool
  // threads take the reading and projection of large answers in turn, so each heap grew to the largest job it had run,
  // and the process held the sum of those peaks rather than the peak of their sum: some 26 MB freed and kept at the
  // peak of a run on 5,000 elements, and more or less by how the jobs happened to fall. With one heap, the space that
  // one job freed serves the next wherever it runs. Most allocations are served from glibc's cache of small blocks in
  // each thread, without taking the heap's lock, and a whole run's processor time did not rise with it.
  mallopt(M_ARENA_MAX, kHeaps);
#endif
}

void return_free_memory() {
#if defined(__GLIBC__)
  // glibc keeps an arena for each thread that has allocated, and returns little of them unless asked.
  malloc_trim(0);
#endif
}

char* release_pages(char* begin, char* end) {
  const std::uintptr_t page = page_size();
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) / page * page;
  if (first >= last) return begin;
  // Only advice: where it is not taken, the pages stay as they are.
  (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
  return begin + (last - reinterpret_cast<std::uintptr_t>(begin));
}

void prepare_pages(char* begin, char* end) {
#if defined(MADV_POPULATE_WRITE)
  const std::uintptr_t page = page_size();
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(begin) / page * page;
  const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(end) + page - 1) / page * page;
  if (first >= last) return;
  // A system older than the advice refuses it, and the pages are then taken one by one as they are written.
  (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)begin;
  (void)end;
#endif
}

}  // namespace galvertine::base
