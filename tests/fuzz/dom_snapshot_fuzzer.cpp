// Input: {"snapshot": a "DOMSnapshot.captureSnapshot" answer, "accessibility": an "Accessibility.getFullAXTree"
// answer}. Both are full of indices and ids, none of which may be followed out of bounds or in a circle.
#include "action_observation/dom/page_snapshot.h"
#include "fuzzer.h"
#include "page_settle/digest/accessibility.h"
#include "page_settle/digest/dom_snapshot.h"

namespace galvertine::fuzz {
namespace {

void check_digests(json::View snapshot, json::View accessibility) {
  const page_settle::KnownNodes known{.listener_nodes = {3}, .registry_animated_nodes = {8, 9, 10}};
  const auto projection = page_settle::project_dom_snapshot(snapshot, known);
  page_settle::project_ax_tree(accessibility, projection ? projection->live_region_nodes : known.listener_nodes);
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
  check_digests(answers["snapshot"], answers["accessibility"]);
  check_rows(action_observation::PageSnapshot(answers["snapshot"].copy()));
}

}  // namespace galvertine::fuzz
