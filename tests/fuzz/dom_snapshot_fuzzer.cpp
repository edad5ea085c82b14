// Input: {"snapshot": a "DOMSnapshot.captureSnapshot" answer, "accessibility": an "Accessibility.getFullAXTree"
// answer}. Both are full of indices and ids, none of which may be followed out of bounds or in a circle. Read as the
// frame reader streams an answer, each projects as it does when built whole, and so does a snapshot whose columns are
// read apart on other threads, and a tree whose nodes are read apart in runs.
#include "action_observation/dom/page_snapshot.h"
#include "fuzzer.h"
#include "page_settle/digest/accessibility.h"
#include "page_settle/digest/dom_snapshot.h"
#include "support/spare_threads.h"

namespace galvertine::fuzz {
namespace {

const page_settle::KnownNodes kKnown{.listener_nodes = {3}, .registry_animated_nodes = {8, 9, 10}};

bool is_same(const Result<page_settle::DomSnapshotProjection, page_settle::ProbeFailure>& streamed,
             const Result<page_settle::DomSnapshotProjection, page_settle::ProbeFailure>& built) {
  if (!streamed || !built) return !streamed && !built && streamed.error() == built.error();
  return streamed->content == built->content && streamed->viewport_digest == built->viewport_digest &&
         streamed->animation_digest == built->animation_digest &&
         streamed->live_region_nodes == built->live_region_nodes && streamed->animated_nodes == built->animated_nodes;
}

// The input's member, read as the frame reader reads a streamed result. A text that fails later is refused whole,
// and then what the sink read is not used.
bool stream_member(std::string_view input, std::string_view member, json::ValueSink& sink,
                   json::SpareThreads* spare_threads = nullptr) {
  // Small enough for the columns of a short input, and for rows to be read apart with their column; columns are cut
  // into ranges of a few elements.
  constexpr std::size_t kMinApartBytes = 16;
  constexpr std::size_t kApartRangeBytes = 8;
  return json::parse(input, {.max_depth = protocol::kMaxHeaderDepth,
                             .lone_surrogates = json::LoneSurrogates::Replace,
                             .diverted_member = member,
                             .diverted_to = &sink,
                             .spare_threads = spare_threads,
                             .min_apart_bytes = kMinApartBytes,
                             .apart_range_bytes = kApartRangeBytes})
      .has_value();
}

json::SpareThreads& spare_threads() {
  static testing::SpareThreads threads(2);
  return threads;
}

void check_digests(std::string_view input, json::View snapshot, json::View accessibility) {
  const auto projection = page_settle::project_dom_snapshot(snapshot, kKnown);
  const page_settle::NodeSet& live = projection ? projection->live_region_nodes : kKnown.listener_nodes;
  const auto tree = page_settle::project_ax_tree(accessibility, live);

  page_settle::SnapshotReading snapshot_reading;
  const bool streamed = stream_member(input, "snapshot", snapshot_reading);
  if (streamed && snapshot_reading.is_complete()) {
    REQUIRE(is_same(page_settle::project_dom_snapshot(snapshot_reading, kKnown), projection));
  }
  page_settle::SnapshotReading apart_reading;
  REQUIRE(stream_member(input, "snapshot", apart_reading, &spare_threads()) == streamed);
  REQUIRE(apart_reading.is_complete() == snapshot_reading.is_complete());
  if (streamed && apart_reading.is_complete()) {
    REQUIRE(is_same(page_settle::project_dom_snapshot(apart_reading, kKnown), projection));
  }
  page_settle::AxReading tree_reading;
  const bool tree_streamed = stream_member(input, "accessibility", tree_reading);
  if (tree_streamed && tree_reading.is_complete()) {
    REQUIRE(page_settle::project_ax_tree(tree_reading, live) == tree);
  }
  page_settle::AxReading apart_tree;
  REQUIRE(stream_member(input, "accessibility", apart_tree, &spare_threads()) == tree_streamed);
  REQUIRE(apart_tree.is_complete() == tree_reading.is_complete());
  if (tree_streamed && apart_tree.is_complete()) {
    REQUIRE(page_settle::project_ax_tree(apart_tree, live) == tree);
  }
}

void check_rows(const action_observation::PageSnapshot& snapshot) {
  const auto nodes = snapshot.nodes();
  for (const auto& node : nodes) {
    const std::size_t position = snapshot.position(node);
    REQUIRE(position < node.end && node.end <= nodes.size());
    if (node.parent) REQUIRE(*node.parent < position && node.end <= nodes[*node.parent].end);
    REQUIRE(snapshot.find(node.id)->id == node.id);
    snapshot.text_of(node);
  }
}

}  // namespace

void check_input(std::string_view input) {
  const json::Value parsed = parse_or_null(input);
  const json::View answers = parsed;
  check_digests(input, answers["snapshot"], answers["accessibility"]);
  check_rows(action_observation::PageSnapshot(answers["snapshot"].copy()));
}

}  // namespace galvertine::fuzz
