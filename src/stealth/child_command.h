// Running a short command for its output. Blocks: call it on the pool.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace galvertine::stealth {

inline constexpr std::chrono::milliseconds kCommandTimeLimit = std::chrono::seconds(5);

// The standard output of the program at the path `command[0]`, run without a shell and without the runtime's standard
// streams. Nothing when it cannot start, fails, writes too much or outlasts the limit; it is then killed, with whatever
// it started, and reaped.
std::optional<std::string> run_child_command(std::vector<std::string> command,
                                             std::chrono::milliseconds time_limit = kCommandTimeLimit);

}  // namespace galvertine::stealth
