// At debug level the image that the service prepared for its model is filed under the log directory, for its owner's
// eyes only and never half-written under its final name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "async/task.h"
#include "base/result.h"
#include "logging/files/retention.h"

namespace galvertine::agent {

// `logs` is null when there is no log directory.
bool model_screenshots_enabled(const logging::RetentionHandle* logs);

// Does nothing unless screenshots are enabled. A failure is logged, and goes no further.
Task<> save_model_screenshot(logging::RetentionHandle* logs, std::string operation_id, std::uint32_t iteration,
                             std::string jpeg);

// The blocking part. Answers the file's path, and never replaces a file.
Result<std::filesystem::path, std::string> write_model_screenshot(const std::filesystem::path& log_directory,
                                                                  std::string_view operation_id,
                                                                  std::uint32_t iteration, std::string_view jpeg);

}  // namespace galvertine::agent
