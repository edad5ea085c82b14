/*
 * Decodes the payload of a scan into a checked snapshot. decode_scan_payload checks the envelope
 * and its sizes, then takes the keyed text as sent or has it rebuilt from the compact form. Both
 * kinds go through check_snapshot_text, so a rebuilt text meets the same demands as a plain one.
 * The statistics arrive twice, beside the text and inside it, and have to agree. The first failed
 * check ends the decoding with an error.
 */
#include "page_scan/snapshot/snapshot.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "json/parse.h"
#include "json/view.h"
#include "page_scan/snapshot/compact_snapshot.h"

namespace galvertine::page_scan {
namespace {

using page_bridge::UnifiedCaptureError;

constexpr std::array<std::string_view, 5> kObjectMembers{"nodes", "propertyGraph", "selToKey", "pathToKey", "viewport"};
// A keyed text has to lack these or hold null for them, which keeps a compact text from being
// taken for a keyed one.
constexpr std::array<std::string_view, 2> kCompactMembers{"nodeIdentityEncodingVersion", "nodeKeys"};

auto invalid() {
  return fail(UnifiedCaptureError::invalid_snapshot());
}

bool has_keyed_shape(const Snapshot& snapshot) {
  const auto is_object = [&](std::string_view name) { return snapshot.member(name).starts_with('{'); };
  const auto is_absent = [&](std::string_view name) {
    return snapshot.member(name).empty() || snapshot.member(name) == "null";
  };
  return json::has_unique_names(snapshot.members) &&
         json::raw_uint64(snapshot.member("snapshotVersion")) == kSnapshotVersion &&
         std::ranges::all_of(kObjectMembers, is_object) && std::ranges::all_of(kCompactMembers, is_absent);
}

SnapshotResult<GraphStats> checked_graph_stats(const json::Value& value) {
  auto stats = read_graph_stats(value);
  if (!stats || !check_graph_stats(*stats)) return invalid();
  return *std::move(stats);
}

SnapshotResult<base::SharedText> materialize(std::span<char> compact, json::View legacy_bytes) {
  const auto length = legacy_bytes.uint64();
  if (!length) return invalid();
  // Has to come before the rebuilding, which reserves this many bytes at once.
  TRY(check_decoded_size(*length));
  auto text = materialize_compact_snapshot(compact, *length);
  if (!text) return invalid();
  return base::share_text(*std::move(text));
}

}  // namespace

SnapshotResult<Snapshot> check_snapshot_text(base::SharedText text) {
  Snapshot snapshot{.text = std::move(text)};
  // Parsed from the snapshot's own text, as the argument has been moved from.
  auto members = json::raw_members(*snapshot.text);
  if (!members) return invalid();
  snapshot.members = *std::move(members);
  if (!has_keyed_shape(snapshot)) return invalid();

  snapshot.graph_stats = TRY(checked_graph_stats(json::parse(snapshot.member("graphStats")).value_or(json::Value())));
  snapshot.paths = json::raw_members(snapshot.member("pathToKey")).value();
  const auto names_a_node = [](const json::RawMember& path) { return json::raw_string(path.value).has_value(); };
  if (!std::ranges::all_of(snapshot.paths, names_a_node)) return invalid();
  return snapshot;
}

SnapshotResult<void> check_decoded_size(std::uint64_t bytes) {
  if (bytes > kDecodedCapBytes) return fail(UnifiedCaptureError::over_budget("decoded-serialized-byte-budget"));
  return {};
}

SnapshotResult<DecodedScanPayload> decode_scan_payload(json::Value payload) {
  const json::View answer = payload;
  const std::size_t member_count = answer.members().size();
  const auto sent = answer["json"].string();
  if (member_count < 2 || member_count > 3 || !sent) return invalid();
  if (sent->size() > kEncodedCapBytes) return fail(UnifiedCaptureError::over_budget(kSerializedByteBudget));

  const bool is_compact = answer["legacyBytes"].exists();
  const auto announced = read_graph_stats(answer["graphStats"].copy());
  // `json` and `graphStats` make two members, `legacyBytes` makes three. Three without
  // `legacyBytes` are refused, as one of them is then unknown.
  if (!announced || member_count != (is_compact ? 3 : 2)) return invalid();

  const auto compact_bytes = is_compact ? std::optional(sent->size()) : std::nullopt;
  // Taken as a mutable reference, since rebuilding releases parts of this string and a plain text
  // is moved out of it.
  auto& sent_text = payload.at("json").get_string();
  // The compact text is not read again once the snapshot is made of it.
  base::SharedText text = is_compact ? TRY(materialize({sent_text.data(), sent_text.size()}, answer["legacyBytes"]))
                                     : base::share_text(std::move(sent_text));
  Snapshot snapshot = TRY(check_snapshot_text(std::move(text)));
  // `announced` has been read but not held to the limits; equality with the checked statistics
  // settles that too.
  if (snapshot.graph_stats != *announced) return invalid();
  return DecodedScanPayload{std::move(snapshot), compact_bytes};
}

}  // namespace galvertine::page_scan
