// The names of what lies in the log directory. Retention deletes only what it recognises here.
//
//   galvertine.log                  the current text log
//   galvertine-<date>.log           the text log of an earlier day
//   debug-<date>-<pid>.jsonl        the debug log of one process and day
//   screenshots/<operation id>/     iter-<iteration>-<ms>.jpg, written as .pending-<iteration>-<ms>-<digits>.tmp
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/time.h"

namespace galvertine::logging {

inline constexpr std::string_view kTextLogName = "galvertine.log";
inline constexpr std::string_view kScreenshotDirectoryName = "screenshots";

// Time since the Unix epoch. A name may state more than a clock's time point can hold.
using UnixMillis = std::chrono::duration<std::uint64_t, std::milli>;

// "2024-01-05".
std::string utc_date_stamp(base::WallTime time = base::wall_now());

std::string archive_name(std::string_view date);
bool is_archive_name(std::string_view name);

// The name of this process's debug log.
std::string debug_log_name(std::string_view date);
// The date in the name of any process's debug log.
std::optional<std::string_view> debug_log_date(std::string_view name);

// The time that each kind of name states; nothing when the text is not such a name.
std::optional<UnixMillis> operation_id_time(std::string_view text);
std::optional<UnixMillis> screenshot_time(std::string_view name);
std::optional<UnixMillis> pending_screenshot_time(std::string_view name);

}  // namespace galvertine::logging
