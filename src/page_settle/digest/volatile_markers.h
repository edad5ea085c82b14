// What a digest is fed in place of content that may change without the page having changed.
#pragma once

#include <cstdint>
#include <string_view>

namespace galvertine::page_settle {

// For the text of a live region.
inline constexpr std::uint8_t kLiveTextMarker = 0x02;
// For the id of a text node in a live region: setting `textContent` makes a new node each time.
inline constexpr std::string_view kLiveTextNodeMarker = "<live-text-node>";
// For the opacity, filter and transform of a decorative element.
inline constexpr std::string_view kMotionMarker = "<localized-animation-motion>";

}  // namespace galvertine::page_settle
