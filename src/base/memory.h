// How the process's allocator holds memory: what it gives back to the operating system, and when.
#pragma once

#include <cstddef>

namespace galvertine::base {

// Call once at start-up, before other threads begin: all threads then share one heap, and a freed large block goes
// back to the system at once. Does nothing where the allocator cannot be told.
void configure_allocator();

// Gives the operating system back the memory that the allocator keeps after it has been freed. It may take
// some milliseconds on a large heap, so call it on the pool. Does nothing where the allocator has no such call.
void return_free_memory();

// The same, only where the heap holds much free space by the allocator's own count (kMuchFreeBytes), and not while
// another call of it is under way, whose work it would repeat. For the points of a run that come again and again:
// below that much, the next large reading takes the pages again, and giving them back would only have them faulted in
// anew, for little less at the peak.
void return_much_free_memory();
inline constexpr std::size_t kMuchFreeBytes = 40 * 1024 * 1024;

// Gives the operating system back the whole pages that lie between `begin` and `end`, in a block that is still held:
// what they held is lost, and they are taken again, blank, only when written to. For a large buffer whose bytes have
// been read and will not be read again. Answers where the last page given back ends: `begin` when there was none.
char* release_pages(char* begin, char* end);

}  // namespace galvertine::base
