#include "agent/target_probe.h"

#include <fmt/format.h>

#include "agent/embedded_scripts.h"
#include "base/text.h"
#include "browser_assets/page_scripts.h"
#include "executor/page/element_box.h"
#include "executor/page/geometry.h"
#include "executor/page/target_resolution.h"
#include "json/record.h"
#include "protocol/bridge.h"

namespace galvertine::agent {
namespace {

using json::field;

constexpr std::size_t kMaxQuotedContentScalars = 60;

constexpr auto kRowBesideEdits =
    json::lenient_record<RowBesideEdits>("RowBesideEdits", field("rowText", &RowBesideEdits::row_text));

constexpr auto kProbe = json::lenient_record<BrowserTargetProbe>(
    "BrowserTargetProbe", field("url", &BrowserTargetProbe::url), field("exists", &BrowserTargetProbe::exists),
    field("tag", &BrowserTargetProbe::tag), field("text", &BrowserTargetProbe::text),
    field("hasBox", &BrowserTargetProbe::has_box), field("centerHit", &BrowserTargetProbe::center_hit),
    field("rowText", &BrowserTargetProbe::row_text), field("isAlike", &BrowserTargetProbe::is_alike),
    field("rowOrder", &BrowserTargetProbe::row_order), field("stands", &BrowserTargetProbe::stands),
    field("rowError", &BrowserTargetProbe::row_error), field("nodeIdentity", &BrowserTargetProbe::node_identity),
    field("standsElsewhere", &BrowserTargetProbe::stands_elsewhere), field("inPlace", &BrowserTargetProbe::in_place),
    field("showsTyping", &BrowserTargetProbe::shows_typing), field("answers", &BrowserTargetProbe::answers),
    field("windowScroll", &BrowserTargetProbe::window_scroll, actions::read_execution_point),
    field("pageOrigin", &BrowserTargetProbe::page_origin, actions::read_execution_point),

    field("besideEdited", &BrowserTargetProbe::beside_edited, kRowBesideEdits),
    field("standsBesideEdited", &BrowserTargetProbe::stands_beside_edited));

// The role in which the action takes its primary target, which decides what the element found for it is held to.
executor::TargetRole role_of_primary(const actions::ExecutionAction& action) {
  return actions::is_any_of<actions::ScrollViewport>(action) ? executor::TargetRole::Scrolled
                                                             : executor::TargetRole::Acted;
}

// Two scrolls of the window, or two places of the page, that lie within the window's tolerance are one.
bool are_within_tolerance(const std::optional<base::Point>& first, const std::optional<base::Point>& second) {
  return first && second && executor::axis_distance(*first, *second) <= executor::kWindowScrollTolerancePx;
}

// Whether the two reads were taken with the window at one place, as far as they say.
bool stood_at_one_scroll(const BrowserTargetProbe& before, const BrowserTargetProbe& after) {
  return !before.window_scroll || !after.window_scroll ||
         are_within_tolerance(before.window_scroll, after.window_scroll);
}

json::Array edited_input(const std::vector<TargetPath>& edited) {
  json::Array input;
  for (const TargetPath& path : edited) {
    input.push_back(json::Object{{"selector", path.selector}, {"hostCssChain", json::array_of(path.host_css_chain)}});
  }
  return input;
}

}  // namespace

std::string ProbedTarget::key() const {
  std::string key;
  for (const std::string& host : host_css_chain) key += host + " >> ";
  return key + selector;
}

Task<std::optional<BrowserTargetProbe>> snapshot_target(protocol::RpcPeer& peer, const protocol::BridgeReference& page,
                                                        ProbedTarget target, const TargetBasis* basis) {
  json::Object input{{"selector", std::move(target.selector)},
                     {"hostCssChain", json::array_of(target.host_css_chain)},
                     {"containerSymbol", browser_assets::page_script_bundle().container_symbol},
                     {"perceived", json::Object{{"label", std::move(target.label)}, {"tag", std::move(target.tag)}}}};
  if (target.place) input.emplace("place", *std::move(target.place));
  if (target.typing) input.emplace("typing", true);
  if (!target.edited.empty()) input.emplace("edited", edited_input(target.edited));
  if (basis) {
    json::Object perceived{{"label", basis->label},
                           {"tag", basis->first.tag},
                           {"rowText", basis->first.row_text},
                           {"isAlike", basis->first.is_alike}};
    if (basis->first.row_order) perceived.emplace("rowOrder", *basis->first.row_order);
    if (const auto& beside = basis->first.beside_edited) {
      perceived.emplace("besideEdited", json::Object{{"rowText", beside->row_text}});
    }
    input.emplace("target", std::move(perceived));
  }
  const auto answer = co_await protocol::bridge_evaluate(peer, page, js::kProbeTarget, {std::move(input)});
  if (!answer) co_return std::nullopt;
  auto probe = kProbe(*answer);
  co_return probe ? std::optional(std::move(*probe)) : std::nullopt;
}

std::optional<ProbedTarget> probed_target(const actions::ExecutionAction& action) {
  const actions::ExecutionTarget* target = actions::primary_target(action);
  if (target == nullptr || target->selector.empty() || target->inside_frame) return std::nullopt;
  // Its selector names it only with its container back where it was found.
  if (target->discovery_container_scroll) return std::nullopt;
  const auto place = executor::is_held_to_place(role_of_primary(action)) ? std::optional(executor::place_check(*target))
                                                                         : std::nullopt;
  ProbedTarget probed{.selector = target->selector, .place = place, .label = target->label, .tag = target->tag};
  if (!target->in_shadow_root) return probed;
  if (!target->fallback_dom_path) return std::nullopt;
  probed.host_css_chain = executor::shadow_host_selectors(*target->fallback_dom_path);
  return probed;
}

std::optional<executor::RowReadAgain> row_read_again(const ProbedTarget& target, const BrowserTargetProbe& before,
                                                     const BrowserTargetProbe& after) {
  if (!before.beside_edited || after.stands_beside_edited != true || after.row_text == before.row_text) {
    return std::nullopt;
  }
  return executor::RowReadAgain{.selector = target.selector, .row_text = after.row_text, .row_order = after.row_order};
}

std::optional<std::string> explain_target_change(const BrowserTargetProbe& before,
                                                 const std::optional<BrowserTargetProbe>& after,
                                                 const actions::ExecutionAction& action) {
  if (!after) return "the page navigated or was rebuilt";
  if (after->url != before.url) return "the page navigated";
  // An earlier action scrolled the window, as the lookup of its own target put it back where that was found. A list
  // that the window virtualises may show another row under the selector there: two reads that found their elements at
  // different places of the page tell nothing of this target, and the action checks it against what was perceived of
  // it, with the window where that was found. What stands at one place of the page at both is read as it would be
  // with the window at one place, but for what covers it in the viewport.
  const bool is_one_view = stood_at_one_scroll(before, *after);
  if (!is_one_view && !are_within_tolerance(before.page_origin, after->page_origin)) return std::nullopt;
  if (before.exists && !after->exists) return "its target was removed from the page";
  // A container is held to its place: the element of its tag that stands where it was perceived stands for it,
  // whatever its row or its text, which is what it scrolls through and changes by design.
  const bool is_held_by_place = executor::is_held_to_place(role_of_primary(action));
  // Without its row, an element that reads like others is not known to be the one that was probed.
  for (const BrowserTargetProbe* probe : {&before, &*after}) {
    if (probe->row_error && !is_held_by_place) {
      return fmt::format("could not read the row of its target: {}", *probe->row_error);
    }
  }

  // A framework may render the same thing as a new element, and a list may show another row in the same one. A control
  // that reads like no other is the same element where it is the same node or reads as it did. Where controls read
  // alike, before or now, the element found now is the target only where the page, reading it against the first read,
  // says that it stands for it: neither the same node nor the same row text is proof of that, as a list reuses its
  // nodes and two rows may read the same. An element of another tag that reads as the target did is named a different
  // element; one that reads otherwise, as removed or replaced.
  const bool reads_the_same = !before.text.empty() && after->text == before.text;
  const bool is_same_node = !before.node_identity.empty() && after->node_identity == before.node_identity;
  const bool reads_alike = before.is_alike || after->is_alike || !before.row_text.empty();
  if (after->tag != before.tag && reads_the_same) return "its target selector now resolves to a different element";
  // Where an earlier action of the decision acted in the element's row, the row is the one that still reads as it did
  // outside the parts acted on, which that action may have changed; the rest of its text tells the rows apart, as it
  // tells a row that the page put in its place.
  const bool stands_beside_edits = before.beside_edited && after->stands != true && after->stands_beside_edited == true;
  const bool stands = after->stands == true || stands_beside_edits;
  // Where only its order among alike rows told the element apart, the same order is proof only for the same node: a
  // list that lost a row before it gives that order to the next row. What a row reads beside the edits tells it apart
  // by its text alone.
  const bool is_placed_by_order = !stands_beside_edits && before.row_order.has_value();
  // The node read first, which the page gave to another row, was not replaced: where the row read first is told apart
  // by its text, it has moved to the one element of the list that stands for it, as in a list keyed by index that
  // lost a row before it, and the action finds it there by the same rule.
  const bool has_moved_on = is_same_node && !is_placed_by_order && after->stands_elsewhere == true;
  // One that the page moved away from its place since the first read has been replaced there.
  const bool has_left_its_place = before.in_place != false && after->in_place == false;
  // With the window apart, the alike rows mounted now are another set than those counted first, as rows above it may
  // have unmounted: an order counted over them tells nothing, and at the same place of the page only the same node
  // stands for the target, where its row still reads as it did: a list that recycles its nodes gives one to another
  // item in place.
  const bool is_held_to_node = is_placed_by_order && !is_one_view;
  const bool is_replaced = is_held_by_place  ? after->tag != before.tag || has_left_its_place
                           : is_held_to_node ? !is_same_node || after->row_text != before.row_text
                           : reads_alike     ? (!stands && !has_moved_on) || (is_placed_by_order && !is_same_node)
                                             : !(is_same_node || reads_the_same);
  if (is_replaced) {
    return "its target was removed from the page (or replaced by a different element)";
  }
  // Then what the element found shows now tells nothing of the target.
  if (has_moved_on) return std::nullopt;
  if (before.has_box && !after->has_box) return "its target is no longer rendered";
  if (is_one_view && before.center_hit == true && after->center_hit == false) {
    return "its target is now covered by another element";
  }

  if (actions::is_any_of<actions::Scroll, actions::ScrollViewport>(action) || before.text.empty() || reads_the_same) {
    return std::nullopt;
  }
  return fmt::format("its target content changed (\"{}\" → \"{}\")",
                     base::cut_scalars(before.text, kMaxQuotedContentScalars),
                     base::cut_scalars(after->text, kMaxQuotedContentScalars));
}

}  // namespace galvertine::agent
