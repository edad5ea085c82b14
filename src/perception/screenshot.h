// The picture of the viewport that goes to the model.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "async/task.h"
#include "page_bridge/page_bridge.h"

namespace galvertine::perception {

// A JPEG data URL, by CDP or failing that by Playwright. Nothing when both fail.
Task<std::optional<std::string>> take_screenshot(const page_bridge::PageHandleBridge& page);

// At quality 95 and without chroma subsampling, which would blur small text. What is transparent becomes white.
// Nothing for a PNG that is malformed, indexed, not of 8-bit samples, or too large. Belongs on the pool.
std::optional<std::string> png_to_jpeg(std::string_view png);

}  // namespace galvertine::perception
