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

// Gives the operating system back the whole pages that lie between `begin` and `end`, in a block that is still held:
// what they held is lost, and they are taken again, blank, only when written to. For a large buffer whose bytes have
// been read and will not be read again. Answers where the last page given back ends: `begin` when there was none.
char* release_pages(char* begin, char* end);

// Has the operating system give memory now, in one call, to the pages on which the bytes between `begin` and `end` lie,
// in a block that is held: writes to them then go on without stopping at each page to take it. For a large buffer
// about to be filled by a reader that must keep up with its writer. Only advice: where it is not taken, each page is
// taken when it is first written, as before.
void prepare_pages(char* begin, char* end);

}  // namespace galvertine::base
