/*
 * Files a JPEG in a directory per operation under the log directory, in two stages: the bytes go
 * to a hidden pending file, which then gets its final name through a hard link.
 * save_model_screenshot moves the blocking work to the pool and logs how it went.
 * write_model_screenshot picks the names and calls publish, which checks both directories before
 * it writes. A not-found mark travels up with the error, as that is the one failure answered with
 * a second try.
 */
#include "agent/steps/model_screenshots.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "agent/log_target.h"
#include "async/pool.h"
#include "base/file_descriptor.h"
#include "base/scope_exit.h"
#include "logging/files/file_names.h"
#include "logging/level.h"
#include "logging/log.h"

namespace galvertine::agent {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kDirectoryMode = 0700;
constexpr mode_t kFileMode = 0600;

// Both constructors convert implicitly, so a fixed refusal and a system error fail in the same
// way; not_found can be set only by the latter.
struct SaveError {
  SaveError(const char* refusal) : text(refusal) {}
  SaveError(std::error_code error) : text(error.message()), not_found(error == std::errc::no_such_file_or_directory) {}

  std::string text;
  bool not_found = false;
};

using SaveResult = Result<void, SaveError>;

// The error is that of the last system call, so nothing may come between the call and this check.
SaveResult checked(int status) {
  if (status < 0) return fail(base::last_os_error());
  return {};
}

SaveResult ensure_private_screenshot_dir(const fs::path& directory) {
  const bool existed = ::mkdir(directory.c_str(), kDirectoryMode) != 0;
  // Until here `existed` is true for any failure of mkdir. Past this line it means that the name
  // was taken.
  if (existed && errno != EEXIST) return fail(base::last_os_error());

  struct stat status{};
  // lstat does not follow a symbolic link, so a link to a directory fails the S_ISDIR test below.
  TRY(checked(::lstat(directory.c_str(), &status)));
  if (!S_ISDIR(status.st_mode)) return fail("debug screenshot directory is not a real directory");
  // A new directory can fail this too, since the umask clears bits from mkdir's mode: 0277 would
  // leave 0500.
  if ((status.st_mode & 0777) == kDirectoryMode) return {};
  return fail(existed ? "existing debug screenshot directory is not private"
                      : "new debug screenshot directory is not private");
}

SaveResult write_new_file(const fs::path& path, std::string_view bytes) {
  const base::FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode));
  TRY(checked(file.get()));
  // The umask also cuts the mode given to open; fchmod is not subject to it.
  TRY(checked(::fchmod(file.get(), kFileMode)));
  TRY(base::write_all(file.get(), bytes));
  return {};
}

// A second link, unlike a rename, fails when the name is taken.
SaveResult publish(const fs::path& pending, const fs::path& file, std::string_view bytes) {
  // The parent goes first because mkdir makes a single level.
  TRY(ensure_private_screenshot_dir(file.parent_path().parent_path()));
  TRY(ensure_private_screenshot_dir(file.parent_path()));
  const base::ScopeExit remove_pending([&] { ::unlink(pending.c_str()); });
  TRY(write_new_file(pending, bytes));
  return checked(::link(pending.c_str(), file.c_str()));
}

}  // namespace

bool model_screenshots_enabled(const logging::RetentionHandle* logs) {
  return logs != nullptr && logging::current_level() == logging::LogLevel::Debug;
}

Result<fs::path, std::string> write_model_screenshot(const fs::path& log_directory, std::string_view operation_id,
                                                     std::uint32_t iteration, std::string_view jpeg) {
  if (!logging::operation_id_time(operation_id)) return fail("invalid Galvertine operation trace ID");
  const fs::path directory = log_directory / logging::kScreenshotDirectoryName / operation_id;
  // Iteration 7 at 1700000000000 ms gives "0007-1700000000000"; the padding keeps names in order
  // of iteration up to 9999.
  const std::string stamp = fmt::format("{:04}-{}", iteration, base::unix_millis());
  const fs::path pending = directory / fmt::format(".pending-{}-{}.tmp", stamp, ::getpid());
  fs::path file = directory / fmt::format("iter-{}.jpg", stamp);

  SaveResult saved = publish(pending, file, jpeg);
  // The retention sweep may have removed a directory while it was still empty.
  if (!saved && saved.error().not_found) saved = publish(pending, file, jpeg);
  if (!saved) return fail(saved.error().text);
  return file;
}

Task<> save_model_screenshot(logging::RetentionHandle* logs, std::string operation_id, std::uint32_t iteration,
                             std::string jpeg) {
  if (!model_screenshots_enabled(logs)) co_return;
  // The closure owns the id and the bytes, because write_model_screenshot only views them, on a
  // pool thread.
  const auto file = co_await async::run_on_pool(
      [directory = logs->directory(), id = std::move(operation_id), iteration, bytes = std::move(jpeg)] {
        return write_model_screenshot(directory, id, iteration, bytes);
      });
  if (!file) {
    logging::warn(kOperationsTarget, "debug screenshot save failed",
                  {{"iteration", iteration}, {"error", file.error()}});
    co_return;
  }
  logs->request_sweep();
  logging::debug(kOperationsTarget, "model-facing screenshot saved",
                 {{"iteration", iteration}, {"path", file->string()}});
}

}  // namespace galvertine::agent
