// Input: a list of documents, {"snapshot", "legacyBytes", "elements", "path"}. The first is the page and the others are
// its frames. A snapshot is taken as it is spelled, since decoding and merging work on its text.
#include "base/text.h"
#include "fuzzer.h"
#include "json/raw.h"
#include "json/view.h"
#include "page_scan/snapshot/snapshot.h"
#include "perception/assembly.h"
#include "perception/merge/merged_snapshot.h"

namespace galvertine::fuzz {
namespace {

using namespace page_scan;

FrameCapture read_document(std::string_view text) {
  const json::Value parsed = parse_or_null(text);
  const json::View document = parsed;
  const auto members = json::raw_members(text).value_or(std::vector<json::RawMember>());
  json::Object answer{{"json", json::find_raw(members, "snapshot")},
                      {"graphStats", document["snapshot"]["graphStats"].copy()}};
  json::set_if_present(answer, "legacyBytes", document["legacyBytes"].uint64());
  return {.frame_path = std::string(document["path"].string_or("")),
          .scan = {.elements = json::array_of(document["elements"].elements()), .finalize_answer = std::move(answer)},
          .offset = {5.5, 100}};
}

std::optional<Snapshot> decode(const FrameCapture& document) {
  const json::Value& answer = document.scan.finalize_answer;
  auto payload = decode_scan_payload(answer);
  if (!payload) return std::nullopt;
  if (payload->compact_bytes) REQUIRE(json::View(answer)["legacyBytes"].uint64() == payload->snapshot.text->size());
  return std::move(payload->snapshot);
}

// No frame can spoil the page's snapshot: it is merged into a sound one, or refused without a trace.
void check_merge(const Snapshot& page, std::span<const FrameCapture> frames) {
  perception::MergedSnapshot merged(page);
  for (const FrameCapture& frame : frames) {
    const auto snapshot = decode(frame);
    if (!snapshot) continue;
    const base::SharedText before = merged.text();
    const bool is_merged = merged.merge_frame(*snapshot, frame.frame_path, {.origin = frame.offset}).has_value();
    const base::SharedText after = merged.text();
    REQUIRE(merged.size_in_bytes() == after->size());
    REQUIRE(is_merged ? check_snapshot_text(after).has_value() : *after == *before);
  }
}

}  // namespace

void check_input(std::string_view input) {
  // A snapshot arrives as a string of a frame, so it is always UTF-8.
  const auto texts = base::is_valid_utf8(input) ? json::raw_elements(input) : std::nullopt;
  if (!texts || texts->empty()) return;
  FrameCapture page = read_document(texts->front());
  FrameScanReport report;
  for (const std::string_view text : std::span(*texts).subspan(1)) report.frames.push_back(read_document(text));

  const auto snapshot = decode(page);
  if (!snapshot) return;
  check_merge(*snapshot, report.frames);
  if (const auto capture = perception::assemble_capture(std::move(page.scan), std::move(report))) {
    REQUIRE(json::raw_members(*capture->snapshot));
  }
}

}  // namespace galvertine::fuzz
