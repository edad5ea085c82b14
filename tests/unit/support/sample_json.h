// Large JSON of a realistic shape, for benchmarks.
#pragma once

#include <cstddef>
#include <string>

namespace galvertine::testing {

// An answer to "Accessibility.getFullAXTree" of at least the given size. The same size gives the same text.
std::string sample_accessibility_tree(std::size_t min_bytes);

}  // namespace galvertine::testing
