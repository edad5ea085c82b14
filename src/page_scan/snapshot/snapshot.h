// A keyed snapshot that the host vouches for: well-formed JSON of version 3, with a property graph within its budgets.
// It is never parsed into a tree. Everything here is pure, and slow enough on a large page to belong on the pool.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/shared_text.h"
#include "json/raw.h"
#include "json/value.h"
#include "page_bridge/capture_errors.h"
#include "page_scan/snapshot/graph_stats.h"

namespace galvertine::page_scan {

template <class T>
using SnapshotResult = Result<T, page_bridge::UnifiedCaptureError>;

inline constexpr std::uint64_t kSnapshotVersion = 3;
// The page script keeps to the same two caps: on the text that it sends, and on the keyed text that this stands for.
inline constexpr std::uint64_t kEncodedCapBytes = 48 * 1024 * 1024;
inline constexpr std::uint64_t kDecodedCapBytes = 56 * 1024 * 1024;

struct Snapshot {
  base::SharedText text;
  // Views into `text`. "nodes", "propertyGraph", "selToKey", "pathToKey" and "viewport" are there, and are objects.
  std::vector<json::RawMember> members;
  // The members of "pathToKey". Every value is a string.
  std::vector<json::RawMember> paths;
  GraphStats graph_stats;

  std::string_view member(std::string_view name) const { return json::find_raw(members, name); }
};

SnapshotResult<Snapshot> check_snapshot_text(base::SharedText text);
SnapshotResult<void> check_decoded_size(std::uint64_t bytes);

struct DecodedScanPayload {
  Snapshot snapshot;
  // The length of the text that was sent, when that was in the compact transport.
  std::optional<std::uint64_t> compact_bytes;
};

// Reads the snapshot codec's answer to "finalize": {json, graphStats}, and legacyBytes when `json` is compact.
SnapshotResult<DecodedScanPayload> decode_scan_payload(json::Value payload);

}  // namespace galvertine::page_scan
