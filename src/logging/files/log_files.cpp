#include "logging/files/log_files.h"

#include <fcntl.h>

#include <utility>

#include "logging/files/file_names.h"
#include "logging/files/line_format.h"
#include "logging/files/platform.h"
#include "logging/level.h"

namespace galvertine::logging {

LogFiles::LogFiles(std::filesystem::path directory) : directory_(std::move(directory)) {
  text_.date = debug_.date = utc_date_stamp();
}

void LogFiles::record(const Event& event) {
  if (event.severity >= Severity::Info) write_text_line(format_text_line(event));
  if (current_level() == LogLevel::Debug) write_debug_line(format_json_line(event));
}

void LogFiles::write_text_line(std::string_view line) {
  const std::lock_guard lock(text_.mutex);
  if (const auto ended_day = text_.roll_over()) {
    // Another runtime in the same directory may have archived that day already.
    rename_without_replacing(directory_ / kTextLogName, directory_ / archive_name(*ended_day));
  }
  text_.append([&] { return directory_ / kTextLogName; }, line);
}

void LogFiles::write_debug_line(std::string_view line) {
  const std::lock_guard lock(debug_.mutex);
  debug_.roll_over();
  debug_.append([&] { return directory_ / debug_log_name(debug_.date); }, line);
}

std::optional<std::string> LogFiles::LogWriterState::roll_over() {
  std::string today = utc_date_stamp();
  if (today == date) return std::nullopt;
  file = {};
  return std::exchange(date, std::move(today));
}

void LogFiles::LogWriterState::append(const std::function<std::filesystem::path()>& path, std::string_view line) {
  if (!file) file = base::FileDescriptor(::open(path().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (file) (void)base::write_all(file.get(), line);
}

}  // namespace galvertine::logging
