// Element paths across frames. A frame's path is that of its owner element, seen from the top document:
// "html[1]>html[1]>body[1]>iframe[1]>>F>>html[1]>body[1]>iframe[2]".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace galvertine::page_scan {

// A path within a frame's document, as the top document sees it.
std::string qualify_child_path(std::string_view frame_path, std::string_view child_path);

// The node key of the frame's owner element. Nothing for a malformed path.
std::optional<std::string> derive_frame_host_key(std::string_view frame_path);

}  // namespace galvertine::page_scan
