#include "logging/files/sweep.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "base/numbers.h"
#include "logging/files/file_names.h"

namespace galvertine::logging {
namespace {

namespace fs = std::filesystem;

constexpr UnixMillis kDay = 24h;
// A younger temporary file or empty directory may belong to a running operation.
constexpr UnixMillis kWriterGracePeriod = 1h;
constexpr std::uint64_t kBytesPerMegabyte = 1024 * 1024;

struct Entry {
  fs::path path;
  mode_t mode;
  UnixMillis modified;
  std::uint64_t size;

  std::string name() const { return path.filename(); }
  bool is_file() const { return S_ISREG(mode); }
  bool is_directory() const { return S_ISDIR(mode); }
};

struct RetentionCandidate {
  fs::path path;
  UnixMillis time;
  std::uint64_t size;
};

struct Inventory {
  std::vector<RetentionCandidate> candidates;
  std::uint64_t protected_bytes = 0;
  std::vector<fs::path> old_operation_directories;
};

// Before the epoch counts as the epoch.
UnixMillis modification_time(const struct stat& status) {
#ifdef __APPLE__
  const timespec& modified = status.st_mtimespec;
#else
  const timespec& modified = status.st_mtim;
#endif
  if (modified.tv_sec < 0) return UnixMillis(0);
  const auto seconds = base::saturating_cast<std::uint64_t>(modified.tv_sec);
  constexpr long kNanosecondsPerMillisecond = 1'000'000;
  return UnixMillis(base::saturating_add(base::saturating_mul(seconds, 1000),
                                         static_cast<std::uint64_t>(modified.tv_nsec / kNanosecondsPerMillisecond)));
}

std::optional<Entry> inspect(const fs::path& path) {
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
  return Entry{.path = path,
               .mode = status.st_mode,
               .modified = modification_time(status),
               .size = base::saturating_cast<std::uint64_t>(status.st_size)};
}

std::vector<Entry> list(const fs::path& directory) {
  std::vector<Entry> entries;
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    if (auto entry = inspect(it->path())) entries.push_back(*std::move(entry));
  }
  return entries;
}

bool remove_if_present(const fs::path& path) {
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

UnixMillis before(UnixMillis time, UnixMillis span) {
  return UnixMillis(base::saturating_sub(time.count(), span.count()));
}

void add_log_files(Inventory& inventory, const fs::path& directory, std::string_view today) {
  for (const Entry& entry : list(directory)) {
    if (!entry.is_file()) continue;
    const std::string name = entry.name();
    const auto debug_date = debug_log_date(name);
    if (name == kTextLogName || debug_date == today) {
      inventory.protected_bytes = base::saturating_add(inventory.protected_bytes, entry.size);
    } else if (debug_date || is_archive_name(name)) {
      inventory.candidates.push_back({entry.path, entry.modified, entry.size});
    }
  }
}

std::optional<UnixMillis> deletable_screenshot_time(const Entry& entry, UnixMillis grace_cutoff) {
  if (!entry.is_file()) return std::nullopt;
  const auto pending_since = pending_screenshot_time(entry.name());
  return pending_since && *pending_since <= grace_cutoff ? pending_since : screenshot_time(entry.name());
}

void add_screenshots(Inventory& inventory, const fs::path& directory, UnixMillis grace_cutoff) {
  const auto root = inspect(directory / kScreenshotDirectoryName);
  if (!root || !root->is_directory()) return;
  for (const Entry& operation : list(root->path)) {
    const auto started = operation_id_time(operation.name());
    if (!started || !operation.is_directory()) continue;
    if (*started < grace_cutoff) inventory.old_operation_directories.push_back(operation.path);
    for (const Entry& entry : list(operation.path)) {
      if (const auto time = deletable_screenshot_time(entry, grace_cutoff)) {
        inventory.candidates.push_back({entry.path, *time, entry.size});
      }
    }
  }
}

void delete_older_than(Inventory& inventory, UnixMillis cutoff) {
  std::erase_if(inventory.candidates, [&](const RetentionCandidate& candidate) {
    return candidate.time < cutoff && remove_if_present(candidate.path);
  });
}

void delete_oldest_beyond(Inventory& inventory, std::uint64_t max_bytes) {
  std::uint64_t total = inventory.protected_bytes;
  for (const RetentionCandidate& candidate : inventory.candidates) total = base::saturating_add(total, candidate.size);
  std::ranges::stable_sort(inventory.candidates, {}, &RetentionCandidate::time);
  for (const RetentionCandidate& candidate : inventory.candidates) {
    if (total <= max_bytes) return;
    if (remove_if_present(candidate.path)) total = base::saturating_sub(total, candidate.size);
  }
}

void remove_empty_directories(const Inventory& inventory, UnixMillis grace_cutoff) {
  for (const fs::path& path : inventory.old_operation_directories) {
    const auto entry = inspect(path);
    if (entry && entry->is_directory() && entry->modified < grace_cutoff) ::rmdir(path.c_str());
  }
}

}  // namespace

void log_retention_sweep(const fs::path& directory, RetentionLimits limits) {
  if (!limits.any()) return;
  const base::WallTime wall_time = base::wall_now();
  const UnixMillis now(base::unix_millis(wall_time));
  const UnixMillis grace_cutoff = before(now, kWriterGracePeriod);

  Inventory inventory;
  add_log_files(inventory, directory, utc_date_stamp(wall_time));
  add_screenshots(inventory, directory, grace_cutoff);

  if (limits.days != 0) {
    delete_older_than(inventory, before(now, UnixMillis(base::saturating_mul(limits.days, kDay.count()))));
  }
  if (limits.max_megabytes != 0) {
    delete_oldest_beyond(inventory, base::saturating_mul(limits.max_megabytes, kBytesPerMegabyte));
  }
  remove_empty_directories(inventory, grace_cutoff);
}

}  // namespace galvertine::logging
