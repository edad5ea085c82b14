// Sets logging up from the environment, once, before anything is logged.
#pragma once

#include <filesystem>
#include <optional>

#include "logging/files/retention.h"
#include "logging/files/sweep.h"
#include "logging/level.h"

namespace galvertine::logging {

struct LogConfig {
  std::optional<std::filesystem::path> directory;
  RetentionLimits retention;
  LogLevel level = LogLevel::Info;
};

// Reads GALVERTINE_LOG_LEVEL, _DIR, _RETENTION_DAYS and _MAX_MB. A value that is not understood counts as unset.
LogConfig read_log_config();

// Sweeps the directory once, then starts the log files and the retention worker, which last as long as the process.
// Problems go to standard error, and the process goes on without what failed.
void start_logging(const LogConfig& config);

// Null unless file logging has started.
RetentionHandle* retention_handle();

}  // namespace galvertine::logging
