// Gives the operating system back the memory that the allocator keeps after it has been freed.
#pragma once

namespace galvertine::base {

// It may take some milliseconds on a large heap, so call it on the pool. Does nothing where the allocator has no such
// call.
void return_free_memory();

}  // namespace galvertine::base
