// The "node-identity-v1" transport of a snapshot too large to send plain: every node key is listed once, and every
// reference to a node is an index into that list.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace galvertine::page_scan {

// The keyed snapshot, byte for byte as the page would have written it. Nothing when `compact` is malformed, or when the
// result would not be `legacy_bytes` long, which is the page's own measure of it. The text of the nodes' records in
// `compact` is lost, page by page, as they are written out, so that the two texts, tens of megabytes each on a large
// page, are not held whole at once; the rest of it is left as it was.
std::optional<std::string> materialize_compact_snapshot(std::span<char> compact, std::size_t legacy_bytes);

}  // namespace galvertine::page_scan
