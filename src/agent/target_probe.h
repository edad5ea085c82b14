// The first action of a batch may change the page so much that a later one would hit the wrong element. So the targets
// of the later ones are described before the batch, and again just before each runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "actions/execution_action.h"
#include "async/task.h"
#include "base/point.h"
#include "json/value.h"
#include "protocol/bridge_value.h"
#include "protocol/rpc_peer.h"

namespace galvertine::agent {

struct BrowserTargetProbe {
  std::string url;
  bool exists = false;
  std::string tag;
  std::string text;
  bool has_box = false;
  // Whether the element is topmost at its centre; unknown when that is outside the viewport.
  std::optional<bool> center_hit;
  // Read first: the text of the element's place outside the element, which tells apart rows whose controls read
  // alike, and whether another element of the page has its tag and text.
  std::string row_text;
  bool is_alike = false;
  // Read against a first read: whether the element stands for the target, by the rule of the check before an action
  // (it answers to the target's label and tag and, where controls read alike, it stands in the row read first and no
  // other alike to it does).
  std::optional<bool> stands;
  // Why the row could not be read, when it could not: then none of the above is known.
  std::optional<std::string> row_error;
  // A name that the page gives the element for as long as its document lives.
  std::string node_identity;
  // Where the rows of alike elements read the same, or read nothing: the element's order among those that read so.
  std::optional<std::int64_t> row_order;
  // Read against a first read, where the element does not stand for the target: whether the one element that does, in
  // the list around it, is another, as where a list keyed by index gave the element's node to the next row.
  std::optional<bool> stands_elsewhere = std::nullopt;
  // For a target held to its place alone, as the container that an action scrolls: whether the element found has its
  // tag and stands where the target was perceived, by the executor's rule.
  std::optional<bool> in_place = std::nullopt;
  // Whether the element answers to the label and tag that the target was perceived by; unknown where that could not
  // be read.
  std::optional<bool> answers = std::nullopt;
  // Asked for before a typing: whether the keys go into one field that takes text and holds no password, so that what
  // is typed may be quoted.
  bool shows_typing = false;
  // How far the window was scrolled as the element was read. A list that the window virtualises shows other rows at
  // other scroll positions, so two reads taken at different ones describe one element only where it stands at one
  // place of the page at both.
  std::optional<base::Point> window_scroll = std::nullopt;
  // Where the corner of the element's box stood in the page, which the window's scroll does not move; none without a
  // box.
  std::optional<base::Point> page_origin = std::nullopt;
};

// How a target is found from the main document: by its selector, in the shadow root of the last of its hosts where it
// lies in one.
struct ProbedTarget {
  std::string selector;
  // One selector for each shadow host, outermost first, each applied in the root of the one before.
  std::vector<std::string> host_css_chain;
  // Where the target is held to its place alone: what the executor's check of the element found for it is given.
  std::optional<json::Object> place;
  // Whether the probe reads where typing through the target would go.
  bool typing = false;
  // What the target was perceived by, which the element found is read against.
  std::string label;
  std::string tag;

  // A name of the target among those of the page.
  std::string key() const;
  bool operator==(const ProbedTarget&) const = default;
};

// What a later read of a target is checked against: the first read, and the label that the target was perceived by.
struct TargetBasis {
  BrowserTargetProbe first;
  std::string label;
};

// Nothing when the call fails or the page's answer does not read. With `basis`, the element found now is read for
// whether it stands for the target.
Task<std::optional<BrowserTargetProbe>> snapshot_target(protocol::RpcPeer& peer, const protocol::BridgeReference& page,
                                                        ProbedTarget target, const TargetBasis* basis);

// How the action's target can be probed from the main document, if it can: a target in a frame cannot, nor one in a
// shadow root without a path through its hosts. A target found in a scrolled container cannot either: the executor
// checks it once the container is back where it was found.
std::optional<ProbedTarget> probed_target(const actions::ExecutionAction& action);

// Why the action must not run on what `after`, read against `before`, describes; nothing when it may.
std::optional<std::string> explain_target_change(const BrowserTargetProbe& before,
                                                 const std::optional<BrowserTargetProbe>& after,
                                                 const actions::ExecutionAction& action);

}  // namespace galvertine::agent
