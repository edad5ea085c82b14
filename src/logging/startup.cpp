#include "logging/startup.h"

#include <unistd.h>

#include <atomic>

#include <fmt/format.h>

#include "base/environment.h"
#include "base/file_descriptor.h"
#include "base/numbers.h"
#include "base/text.h"
#include "logging/files/log_files.h"

namespace galvertine::logging {
namespace {

namespace fs = std::filesystem;

std::atomic<RetentionHandle*> process_retention = nullptr;

std::uint64_t env_u64_or(const char* name, std::uint64_t fallback) {
  const std::string text = base::environment_variable(name).value_or("");
  return base::parse_integer<std::uint64_t>(base::trim(text)).value_or(fallback);
}

std::optional<fs::path> configured_directory() {
  const auto named = base::environment_variable("GALVERTINE_LOG_DIR");
  if (named && base::is_valid_utf8(*named) && !base::is_blank(*named)) return *named;
  if (const auto home = base::environment_variable("HOME")) return fs::path(*home) / "Library" / "Logs" / "galvertine";
  return std::nullopt;
}

void report(std::string_view problem) {
  (void)base::write_all(STDERR_FILENO, fmt::format("[galvertine:log] {}\n", problem));
}

}  // namespace

LogConfig read_log_config() {
  const LogConfig defaults;
  return {
      .directory = configured_directory(),
      .retention = {.days = env_u64_or("GALVERTINE_LOG_RETENTION_DAYS", defaults.retention.days),
                    .max_megabytes = env_u64_or("GALVERTINE_LOG_MAX_MB", defaults.retention.max_megabytes)},
      .level =
          parse_log_level(base::environment_variable("GALVERTINE_LOG_LEVEL").value_or("")).value_or(defaults.level),
  };
}

void start_logging(const LogConfig& config) {
  if (!config.directory) return report("no usable log directory; file logging disabled");
  const fs::path& directory = *config.directory;
  std::error_code error;
  fs::create_directories(directory, error);
  if (error) {
    return report(fmt::format("cannot create log directory {}: {}; file logging disabled", directory.string(),
                              base::error_text(error)));
  }

  set_log_level(config.level);
  if (config.level != LogLevel::Off) log_retention_sweep(directory, config.retention);

  // Neither is ever destroyed: other threads may use them until the process is gone.
  install_sink(new LogFiles(directory));
  process_retention = new RetentionHandle(directory, config.retention);

  if (!config.retention.any()) return;
  if (const auto started = retention_handle()->start_worker(); !started) {
    report("cannot start retention worker: " + base::error_text(started.error()));
  }
}

RetentionHandle* retention_handle() {
  return process_retention;
}

}  // namespace galvertine::logging
