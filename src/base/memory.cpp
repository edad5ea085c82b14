#include "base/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace galvertine::base {

void return_free_memory() {
#if defined(__GLIBC__)
  // glibc keeps an arena for each thread that has allocated, and returns little of them unless asked.
  malloc_trim(0);
#endif
}

}  // namespace galvertine::base
