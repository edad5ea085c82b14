/*
 * Empties the queue of change events into the batch's evidence and counts those that may concern
 * the target. Each event is tied to an element through the dispatch mirror, then judged by its
 * place in the tree and, failing that, by its distance on the page. Doubt counts as relevant
 * throughout.
 */
#include "action_observation/dispatch/change_drain.h"

#include <algorithm>
#include <cmath>

#include "action_observation/shadow/page_probes.h"

namespace galvertine::action_observation {
namespace {

constexpr double kMinNearRadiusPx = 120;
constexpr double kNearRadiusInHeights = 4;
constexpr double kNearRadiusInWidths = 2;

struct KeyedNode {
  BackendNodeId id;
  std::string key;
};

std::optional<KeyedNode> named_element(const DomMirror& mirror, const ChangeLogEvent& event) {
  const MirrorNode* node = mirror.find(event);
  if (!node || !node->is_element()) return std::nullopt;
  return KeyedNode{node->id, mirror.node_key(*node).value()};
}

bool is_in_line(std::string_view key, const TargetArea& target) {
  return std::ranges::any_of(target.keys, [&](std::string_view other) {
    return key == other || is_ancestor_key(key, other) || is_ancestor_key(other, key);
  });
}

// Measures from centre to centre. A target 100 wide and 20 high has a radius of max(80, 200, 120)
// = 200 px; one of 30 by 20 falls back to the minimum of 120.
bool is_near(const Rect& box, const Rect& target) {
  const double distance = std::hypot(box.x + box.width / 2 - (target.x + target.width / 2),
                                     box.y + box.height / 2 - (target.y + target.height / 2));
  return distance <=
         std::max({kNearRadiusInHeights * target.height, kNearRadiusInWidths * target.width, kMinNearRadiusPx});
}

Task<bool> is_relevant(ShadowCdpSession& session, const std::optional<KeyedNode>& node, const TargetArea& target,
                       base::Instant deadline) {
  // These cases need no read of the page. Without a usable target box, nearness cannot be judged,
  // so the event counts.
  if (!node || is_in_line(node->key, target) || !target.rect || !has_area(*target.rect)) co_return true;
  // A read that fails or runs out of time ends up as no box, which also counts as relevant.
  const auto box =
      (co_await async::with_deadline(deadline, read_content_box(session, node->id))).value_or(std::nullopt);
  co_return !box || !has_area(*box) || is_near(*box, *target.rect);
}

}  // namespace

TargetArea collect_target_keys(const ObservedActionEntry& entry) {
  TargetArea area;
  // Without a state from before the action there is no rect, and `is_relevant` then accepts every
  // event.
  if (entry.target_before) area = {{entry.target_before->node_key}, entry.target_before->rect};
  if (const auto& ties = entry.target_relationships) {
    for (const auto* keys : {&ties->controls, &ties->owns, &ties->list, &ties->labels, &ties->form}) {
      area.keys.insert(area.keys.end(), keys->begin(), keys->end());
    }
  }
  return area;
}

Task<std::uint64_t> drain_change_log(ObservedBatch& batch, ActionRef ref, const TargetArea& target,
                                     base::Instant deadline) {
  event_router::ChangeLog& log = batch.changes.log();
  std::uint64_t relevant = 0;
  while (!log.is_empty()) {
    // The extra one stands for everything still queued: 2 relevant events before the deadline give
    // 3.
    if (base::has_passed(deadline)) co_return relevant + 1;
    ChangeLogEvent event = log.try_receive().value();
    // Looked up before filing, because filing applies the event to the mirror and a removed node
    // can be gone afterwards.
    auto node = named_element(batch.dispatch_mirror, event);
    batch.file_event(ref, std::move(event));
    // A node that the event itself added is known only now. The event was moved away, so it is
    // read back from the end of the evidence, where `file_event` has just put it.
    if (!node) node = named_element(batch.dispatch_mirror, batch.evidence.events.back().event);
    if (co_await is_relevant(batch.session, node, target, deadline)) ++relevant;
  }
  co_return relevant;
}

}  // namespace galvertine::action_observation
