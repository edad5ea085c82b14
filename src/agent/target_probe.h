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
#include "executor/perceived_places.h"
#include "json/value.h"
#include "protocol/bridge_value.h"
#include "protocol/rpc_peer.h"

namespace galvertine::agent {

// What a row reads outside the parts of it that earlier actions of the decision act on, where that tells it apart from
// the other rows by itself.
struct RowBesideEdits {
  std::string row_text;

  bool operator==(const RowBesideEdits&) const = default;
};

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
  // Where an earlier action of the decision acts in the element's row: what the row reads outside the parts acted on,
  // where that is not what it reads whole.
  std::optional<RowBesideEdits> beside_edited = std::nullopt;
  // Read against a first read that has `beside_edited`, where the element does not stand for the target or its row
  // reads otherwise now: whether it does by what its row reads outside those parts, as a row does whose text an
  // earlier action changed.
  std::optional<bool> stands_beside_edited = std::nullopt;
};

// How an element is found from the main document: by its selector, in the shadow root of the last of its hosts where
// it lies in one.
struct TargetPath {
  std::string selector;
  std::vector<std::string> host_css_chain;

  bool operator==(const TargetPath&) const = default;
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
  // The targets of the decision's actions before this one: what they change in the target's row tells nothing of
  // which row it is.
  std::vector<TargetPath> edited;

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

// Where `after` stands for the target read first as `before` by what its row reads outside the parts that earlier
// actions of the decision act on, and its row reads otherwise now: the row as it reads now, which the action then holds
// its target to in place of the row perceived, since that reading tells the row that an earlier action changed from
// the others.
std::optional<executor::RowReadAgain> row_read_again(const ProbedTarget& target, const BrowserTargetProbe& before,
                                                     const BrowserTargetProbe& after);

// Why the action must not run on what `after`, read against `before`, describes; nothing when it may.
std::optional<std::string> explain_target_change(const BrowserTargetProbe& before,
                                                 const std::optional<BrowserTargetProbe>& after,
                                                 const actions::ExecutionAction& action);

}  // namespace galvertine::agent
