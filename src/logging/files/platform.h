// The calls that macOS and Linux spell differently.
#pragma once

#include <filesystem>
#include <string_view>

namespace galvertine::logging {

// Does nothing when `to` exists or the rename fails.
void rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

void name_this_thread(std::string_view name);

}  // namespace galvertine::logging
