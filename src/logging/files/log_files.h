// The two log files. The text log takes events of severity info and above; the debug log takes every event, as a JSON
// line, while the level is Debug. Each is opened at its first line and changes with the UTC day. A line that cannot be
// written is lost without a word.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_descriptor.h"
#include "logging/sink.h"

namespace galvertine::logging {

class LogFiles final : public Sink {
 public:
  explicit LogFiles(std::filesystem::path directory);

  void record(const Event& event) override;

 private:
  struct LogWriterState {
    std::mutex mutex;
    std::string date;
    base::FileDescriptor file;

    // Closes the file on a new day, and then answers the day it was for.
    std::optional<std::string> roll_over();
    // The file's path is made only when the file is to be opened, not for every line.
    void append(const std::function<std::filesystem::path()>& path, std::string_view line);
  };

  void write_text_line(std::string_view line);
  void write_debug_line(std::string_view line);

  const std::filesystem::path directory_;
  LogWriterState text_;
  LogWriterState debug_;
};

}  // namespace galvertine::logging
