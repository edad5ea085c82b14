// One pass of log retention: deletes old logs and screenshots, by age and then by total size.
#pragma once

#include <cstdint>
#include <filesystem>

namespace galvertine::logging {

// Zero switches a limit off.
struct RetentionLimits {
  std::uint64_t days = 7;
  std::uint64_t max_megabytes = 200;

  bool any() const { return days != 0 || max_megabytes != 0; }
};

// Blocks, follows no symbolic link and passes over whatever fails. The current text log and today's debug logs count
// towards the size but are never deleted.
void log_retention_sweep(const std::filesystem::path& directory, RetentionLimits limits);

}  // namespace galvertine::logging
