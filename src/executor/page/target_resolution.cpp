#include "executor/page/target_resolution.h"

#include <algorithm>
#include <ranges>
#include <span>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "async/timer.h"
#include "base/overloaded.h"
#include "base/text.h"
#include "browser_assets/page_scripts.h"
#include "executor/embedded_scripts.h"
#include "executor/page/element_box.h"
#include "executor/page/geometry.h"
#include "executor/result_text.h"
#include "json/record.h"

namespace galvertine::executor {
namespace {

using json::field;

constexpr base::Duration kContainerSettleTime = 120ms;
// How a path from a restored container begins.
constexpr std::string_view kContainerScope = ":scope";
constexpr std::string_view kShadowBoundary = ">>S>>";
constexpr std::string_view kFrameBoundary = ">>F>>";

// How long a row's text may be quoted in a result.
constexpr std::size_t kQuotedRowCharacters = 60;

enum class Verdict { Same, Moved, Changed };

constexpr auto kSeenTarget = json::lenient_record<SeenTarget>(
    "SeenTarget", field("found", &SeenTarget::found), field("row", &SeenTarget::row),
    field("order", &SeenTarget::order), json::defaulted("displaced", &SeenTarget::displaced),
    field("unreadable", &SeenTarget::unreadable), json::defaulted("destination", &SeenTarget::destination));

// How a failure of an element that stands for its target no more says when that was seen.
struct ChangeWording {
  std::string_view prefix;
  // What the row of the element found is told of, in a failure that says where it stands now.
  std::string_view element;
  // What could not be confirmed, and when, where the check could not be made.
  std::string_view held;
  std::string_view moment;
};

ChangeWording wording_of(ChangeSeen when) {
  switch (when) {
    case ChangeSeen::AtLookup: break;
    case ChangeSeen::AtPress:
      return {"target changed at the press", "the element about to be pressed", "target", " at the press"};
    case ChangeSeen::AtPressOnDropTarget:
      return {"drop target changed at the press", "the element about to be dropped onto", "drop target",
              " at the press"};
    case ChangeSeen::AtChoice:
      return {"target changed at the choice", "the element about to be chosen in", "target", " at the choice"};
    case ChangeSeen::AtKeys:
      return {"target changed at the keys", "the element that the keys were for", "target", " at the keys"};
  }
  return {"target changed", "what its locator finds now", "target", ""};
}

// The failure of a container whose element, found by its locator, stands elsewhere than it was perceived.
ExecutorError displaced_container(std::string_view label, ChangeSeen when,
                                  ExecutorError::Cause cause = ExecutorError::Cause::Other) {
  return ExecutorError::message(
      fmt::format("{}: the container \"{}\" no longer stands where it was perceived", wording_of(when).prefix, label),
      cause);
}

// The located element, held against what was perceived of the target.
struct TargetCheck {
  Verdict verdict = Verdict::Changed;
  // Leads to the one element that stands for the target, when that is another one.
  std::optional<std::string> path;
  std::string found;
  std::string row;
  // For a container: the located element has its tag, but stands elsewhere than it was perceived.
  bool displaced = false;
  std::optional<std::int64_t> order;
};

json::ReadResult<Verdict> read_verdict(const json::Value& value) {
  const std::string_view text = value.is_string() ? std::string_view(value.get_string()) : "";
  if (text == "same") return Verdict::Same;
  if (text == "moved") return Verdict::Moved;
  if (text == "changed") return Verdict::Changed;
  return fail("a verdict of \"same\", \"moved\" or \"changed\"");
}

constexpr auto kTargetCheck = json::lenient_record<TargetCheck>(
    "TargetCheck", field("verdict", &TargetCheck::verdict, read_verdict), field("path", &TargetCheck::path),
    field("found", &TargetCheck::found), field("row", &TargetCheck::row), field("order", &TargetCheck::order),
    json::defaulted("displaced", &TargetCheck::displaced));

// What the page tells of a target that its locator found nothing for: the one element that stands for it elsewhere, by
// a path to it where a locator is to be made; elements that answer to it shown where none stands alone for it, and how
// many do stand for it; or no element that answers to it at all.
enum class Unlocated { Moved, Changed, Unseen };

struct UnlocatedCheck {
  Unlocated verdict = Unlocated::Unseen;
  std::optional<std::string> path;
  std::int64_t standing = 0;
};

constexpr auto kUnlocated = json::words<Unlocated>(
    {{"moved", Unlocated::Moved}, {"changed", Unlocated::Changed}, {"unseen", Unlocated::Unseen}});

constexpr auto kUnlocatedCheck = json::lenient_record<UnlocatedCheck>(
    "UnlocatedCheck", field("verdict", &UnlocatedCheck::verdict, kUnlocated), field("path", &UnlocatedCheck::path),
    json::defaulted("standing", &UnlocatedCheck::standing));

ExecutorTask<OwnedReference> apply_step(ExecutionContext& context, const BridgeReference& from,
                                        const actions::LocatorStep& step) {
  auto call = base::match(
      step,
      [&](const actions::Locator& narrow) { return call_for_object(context, from, "locator", {narrow.selector}); },
      [&](const actions::FrameLocator& enter) {
        return call_for_object(context, from, "frameLocator", {enter.selector});
      },
      [&](const actions::First&) { return call_for_object(context, from, "first", {}); });
  std::optional<OwnedReference> locator = CO_TRY(co_await std::move(call));
  if (!locator) co_return fail(ExecutorError::unexpected_result("bridge method did not return a reference"));
  co_return *std::move(locator);
}

// "div[2]" is "div:nth-of-type(2)"; a step of any other form stays as it is.
std::string step_to_css(std::string_view step) {
  const std::size_t bracket = step.find('[');
  if (bracket == std::string_view::npos || !step.ends_with(']')) return std::string(step);
  const std::string_view index = step.substr(bracket + 1, step.size() - bracket - 2);
  if (index.empty() || !std::ranges::all_of(index, base::is_ascii_digit)) return std::string(step);
  return fmt::format("{}:nth-of-type({})", step.substr(0, bracket), index);
}

std::string dom_path_to_css(std::string_view path) {
  std::vector<std::string> kept;
  std::string last;
  for (const std::string_view step : base::split(path, ">")) {
    if (step.empty()) continue;
    last = step_to_css(step);
    const std::string_view tag = step.substr(0, step.find('['));
    if (tag != "html" && tag != "body") kept.push_back(last);
  }
  return kept.empty() ? last : fmt::format("{}", fmt::join(kept, " > "));
}

// The walk's input for what `inner_css` finds in the innermost shadow root of `part`, a DOM path within one document.
json::Object walk_input(ExecutionContext& context, std::string_view part, std::string_view inner_css) {
  return with_container_symbol(
      context, {{"hostCssChain", json::array_of(shadow_host_selectors(part))}, {"innerCss", inner_css}});
}

// The frame that the element at the end of `part`, a DOM path within the document of `scope`, shows: the owner is found
// through the hosts of the shadow roots that hold it, closed ones too, and the SDK names the frame that it shows. None
// where a host, the owner or its frame is missing.
ExecutorTask<std::optional<OwnedReference>> frame_through_hosts(ExecutionContext& context, const BridgeReference& scope,
                                                                std::string_view part) {
  const std::string owner_css = dom_path_to_css(base::split(part, kShadowBoundary).back());
  const std::optional<OwnedReference> owner = CO_TRY(co_await element_from_script(
      context, scope, js::kFindThroughShadowHosts, {walk_input(context, part, owner_css)}));
  if (!owner) co_return std::nullopt;
  co_return co_await call_for_object(context, *owner, "contentFrame", {});
}

// The frame at the end of the owners' paths `documents` (each within the document of the frame before, the first
// within the page's), entered owner by owner through the hosts around each. None where one on the way is missing.
ExecutorTask<std::optional<OwnedReference>> frame_through_documents(ExecutionContext& context,
                                                                    std::span<const std::string_view> documents) {
  std::optional<OwnedReference> frame;
  for (const std::string_view owner : documents) {
    frame = CO_TRY(co_await frame_through_hosts(context, frame ? frame->get() : context.page, owner));
    if (!frame) co_return std::nullopt;
  }
  co_return frame;
}

// The target may well be there without it, so a failure is left for the lookup to find. The container's selector names
// it through the shadow hosts it lies in, within its document, which may be a same-origin frame's on the target's path.
Task<> restore_container_scroll(ExecutionContext& context, const actions::ExecutionTarget& target) {
  const actions::ContainerScrollRecipe& recipe = *target.discovery_container_scroll;
  json::Object input = {{"selector", recipe.selector}, {"top", recipe.top}, {"left", recipe.left}};
  if (target.fallback_dom_path) input.emplace("path", *target.fallback_dom_path);
  co_await async::ignore_result(run_script(context, context.page, js::kRestoreContainerScroll, {input}));
  co_await async::sleep_for(kContainerSettleTime);
}

// A list that the window virtualises mounts a row only while the window shows it, so the target is looked for with the
// window back where it stood when the target was found, as the press puts it back for a verified point. A window that
// already stands there is left alone. Its containers are put back after it: the window may be what shows them.
Task<> restore_page_scroll(ExecutionContext& context, const actions::ExecutionTarget& target) {
  if (!target.discovery_scroll) co_return;
  co_await async::ignore_result(
      restore_window_scroll(context, context.page, *target.discovery_scroll, WindowSettle::WhereMoved));
}

// A list in a frame may be virtualised by the frame's own window, which the page's scroll does not move, so each frame
// on the way to the target is put back too, outermost first, as its window stood when the target was found: in the
// frame's own document, which for a frame of another origin the page cannot reach. A frame that cannot be reached
// is left where it stands, for the lookup to find what it finds.
Task<> restore_frame_scrolls(ExecutionContext& context, const actions::ExecutionTarget& target) {
  if (!context.places || !target.inside_frame) co_return;
  for (const FrameScroll& scrolled : context.places->frame_scrolls(target)) {
    const std::vector<std::string_view> documents = base::split(scrolled.frame_path, kFrameBoundary);
    const ExecutorResult<std::optional<OwnedReference>> frame = co_await frame_through_documents(context, documents);
    if (!frame || !*frame) co_return;
    co_await async::ignore_result(restore_window_scroll(context, **frame, scrolled.scroll, WindowSettle::WhereMoved));
  }
}

// Where the target was found: the window's scroll, those of the frames on its way, and that of its container, which in
// a frame may be mounted only by the frame's window.
Task<> restore_discovery_scrolls(ExecutionContext& context, const actions::ExecutionTarget& target) {
  co_await restore_page_scroll(context, target);
  co_await restore_frame_scrolls(context, target);
  if (target.discovery_container_scroll) co_await restore_container_scroll(context, target);
}

ExecutorTask<OwnedReference> replay(ExecutionContext& context, const std::vector<actions::LocatorStep>& steps) {
  std::optional<OwnedReference> locator;
  for (const actions::LocatorStep& step : steps) {
    locator = CO_TRY(co_await apply_step(context, locator ? locator->get() : context.page, step));
  }
  if (!locator) co_return fail(ExecutorError::unexpected_result("empty locator plan"));
  co_return *std::move(locator);
}

// The locator plan with the target's own step replaced by `path` from its document. Only the frames that it enters
// stay: a step into a shadow host is one that a path from the document does not pass.
std::optional<std::vector<actions::LocatorStep>> relocated(const std::vector<actions::LocatorStep>& steps,
                                                           const std::string& path) {
  std::vector<actions::LocatorStep> plan;
  bool has_own_step = false;
  for (const actions::LocatorStep& step : steps) {
    if (std::holds_alternative<actions::First>(step)) continue;
    if (has_own_step) return std::nullopt;
    if (std::holds_alternative<actions::Locator>(step))
      has_own_step = true;
    else
      plan.push_back(step);
  }
  plan.push_back(actions::Locator{path});
  plan.push_back(actions::First{});
  return plan;
}

// The locator plan of `path` from the container: a container in a shadow root is named through the hosts it lies in,
// each within the root of the one before, as the steps of an element path into a shadow root are.
std::vector<actions::LocatorStep> from_container(const actions::ContainerScrollRecipe& container,
                                                 const std::string& path) {
  std::vector<actions::LocatorStep> plan;
  for (const std::string_view step : base::split(container.selector, kShadowBoundary)) {
    plan.push_back(actions::Locator{std::string(step)});
    plan.push_back(actions::First{});
  }
  plan.push_back(actions::Locator{path});
  return plan;
}

// Whether the target was perceived among controls that read alike. The capture reads a row only for such a control, so
// a row read for it says so too, also where its record holds no text, as an icon button named by its label.
bool perceived_alike(const std::optional<PerceivedPlace>& place) {
  return place && (place->is_alike || !place->row_text.empty());
}

// How the located element is held to the target: as a control to what was perceived of its row, or as a container to
// its place alone; or to its place unless the page says that it is a control, whose content is its name, however many
// elements it holds, as a button holds the text of its label in an element of its own.
enum class Holding { Row, Place, PlaceUnlessControl };

Holding holding_of(TargetRole role, const std::optional<PerceivedPlace>& place) {
  switch (role) {
    case TargetRole::Acted: break;
    case TargetRole::Scrolled: return Holding::Place;
    case TargetRole::DroppedOnto: return place && place->holds_others ? Holding::PlaceUnlessControl : Holding::Row;
  }
  return Holding::Row;
}

// The scrolled container put back for the target, where it holds the target in the page's document. A target in a frame
// was found with a container of the page around its frame scrolled: that one is put back to show the frame again, and
// the target is held to its row inside the frame as where no container was scrolled.
const actions::ContainerScrollRecipe* holding_container(const actions::ExecutionTarget& target) {
  const auto& recipe = target.discovery_container_scroll;
  return recipe && !target.inside_frame ? &*recipe : nullptr;
}

// The locator plan of `path`, which the page found standing for the target: from its restored container where the path
// is one from the container's scope, else from its document, as for the light-DOM content that a container in a shadow
// root shows through its slots.
std::optional<std::vector<actions::LocatorStep>> plan_to_standing(const actions::ExecutionTarget& target,
                                                                  const std::string& path) {
  const actions::ContainerScrollRecipe* recipe = holding_container(target);
  if (recipe && path.starts_with(kContainerScope)) return from_container(*recipe, path);
  return relocated(target.locator_steps, path);
}

json::Object check_input(const actions::ExecutionTarget& target, const std::optional<PerceivedPlace>& place,
                         Holding holding) {
  const actions::ContainerScrollRecipe* recipe = holding_container(target);
  json::Object input = perceived_target(target, place);
  input.emplace("container", recipe ? json::Value(recipe->selector) : json::Value());
  // The record's path: where a container is looked for, and where a target held to its place stands.
  if (target.fallback_dom_path && (recipe || holding != Holding::Row)) input.emplace("path", *target.fallback_dom_path);
  // Each is told only where it holds, so what the check reads elsewhere is as it was.
  if (!place && !recipe) input.emplace("perceived", false);
  if (holding != Holding::Row) {
    input.emplace("byPlace", holding == Holding::Place ? json::Value(true) : json::Value("unlessControl"));
  }
  return input;
}

TargetIdentity identity_of(const actions::ExecutionTarget& target, const std::optional<PerceivedPlace>& place,
                           Holding holding) {
  const bool by_container = holding_container(target) != nullptr;
  const bool by_row = place && !by_container && holding != Holding::Place;
  return {.check = check_input(target, place, holding),
          .label = std::string(target_label(target, kLongLabelCharacters)),
          .row = by_row ? std::optional(place->row_text) : std::nullopt,
          .row_order = by_row ? place->row_order : std::nullopt,
          .by_container = by_container};
}

ExecutorTask<TargetCheck> check_target(ExecutionContext& context, const BridgeReference& element,
                                       const actions::ExecutionTarget& target,
                                       const std::optional<PerceivedPlace>& place, Holding holding) {
  static const std::string script = browser_assets::with_container_symbol(js::kConfirmTarget);
  co_return co_await read_script<TargetCheck>(
      context, element, script, {check_input(target, place, holding), short_timeout_options()}, kTargetCheck);
}

ExecutorError changed_target(const actions::ExecutionTarget& target, const std::optional<PerceivedPlace>& place,
                             const TargetCheck& check, Holding holding) {
  const std::string_view label = target_label(target, kLongLabelCharacters);
  if (check.displaced) return displaced_container(label, ChangeSeen::AtLookup);
  if (holding == Holding::Place) {
    return ExecutorError::message(fmt::format("target changed: where the container \"{}\" was perceived stands a <{}>",
                                              label, base::cut_scalars(check.found, kLongLabelCharacters)));
  }
  // Perceived nowhere, an element that still reads as the target failed for reading like others as well.
  if (!holding_container(target) && !place && check.found == target.label) {
    return ExecutorError::message(
        fmt::format("could not confirm the target \"{}\": nothing was perceived at its selector, and what it finds "
                    "reads like other elements of the page",
                    label));
  }
  return target_changed(identity_of(target, place, holding), ChangeSeen::AtLookup, check.found,
                        {check.row, check.order});
}

ExecutorError unconfirmed(const actions::ExecutionTarget& target, const ExecutorError& error) {
  return ExecutorError::message(
      fmt::format("could not confirm the target \"{}\": {}", target_label(target, kLongLabelCharacters), error.text()));
}

// A list may have moved its rows since the target was perceived: a feed that puts new posts on top, a list that lost
// a row to an earlier action, or one that recycles its row elements as its container scrolls back. A locator that
// names the target by its place then finds the neighbour's control, which reads alike. So the located element must
// stand for the target by the rule of `confirm_target.js`; otherwise the one element of the container, or of the
// document, that does is taken, and with none or several the action fails, as it does when the check cannot be made.
// One run of the check hands back that element itself: what a lookup finds a moment later may be another row's again.
// Only where none stands for the target is its answer read, for why.
ExecutorTask<OwnedReference> standing_element(ExecutionContext& context, const BridgeReference& element,
                                              const actions::ExecutionTarget& target,
                                              const std::optional<PerceivedPlace>& place,
                                              Holding holding = Holding::Row) {
  static const std::string script = browser_assets::with_container_symbol(js::kStandingTarget);
  ExecutorResult<std::optional<OwnedReference>> answer = co_await call_for_object(
      context, element, "evaluateHandle",
      {protocol::bridge_function(script), check_input(target, place, holding), short_timeout_options()});
  if (!answer) co_return fail(unconfirmed(target, answer.error()));
  if (!*answer) co_return fail(unconfirmed(target, ExecutorError::unexpected_result("the check gave no handle")));
  if ((*answer)->get().kind == "ElementHandle") co_return **std::move(answer);
  const ExecutorResult<TargetCheck> check =
      co_await read_handle_value<TargetCheck>(context, (*answer)->get(), kTargetCheck);
  if (!check) co_return fail(unconfirmed(target, check.error()));
  if (check->verdict != Verdict::Changed) {
    co_return fail(unconfirmed(target, ExecutorError::unexpected_result("the check found no element and no change")));
  }
  co_return fail(changed_target(target, place, *check, holding));
}

// The locator of a target that was checked, for an action made through the locator itself: its own where the located
// element stands for the target, else one that finds the element that stands in for it from its document or its
// restored container.
// `same` where that is the locator's own, whose element the check ran on.
struct Standing {
  OwnedReference locator;
  bool same = false;
};

ExecutorTask<Standing> standing_locator(ExecutionContext& context, OwnedReference locator,
                                        const BridgeReference& element, const actions::ExecutionTarget& target,
                                        const std::optional<PerceivedPlace>& place, Holding holding) {
  const ExecutorResult<TargetCheck> check = co_await check_target(context, element, target, place, holding);
  if (!check) co_return fail(unconfirmed(target, check.error()));
  if (check->verdict == Verdict::Same) co_return Standing{std::move(locator), true};
  if (holding == Holding::Place) co_return fail(changed_target(target, place, *check, holding));
  if (check->verdict == Verdict::Moved && check->path) {
    if (const auto plan = plan_to_standing(target, *check->path)) {
      co_return Standing{CO_TRY(co_await replay(context, *plan))};
    }
  }
  co_return fail(changed_target(target, place, *check, holding));
}

// Where one selector was perceived in several rows, a located element can be checked against none of them.
ExecutorError unclear_target(const actions::ExecutionTarget& target, const UnclearPlace& unclear) {
  const RowPlace first{unclear.first_row, unclear.first_order};
  return ExecutorError::message(fmt::format("could not confirm the target \"{}\": it was perceived both {} and {}",
                                            target_label(target, kLongLabelCharacters), row_place_text(first),
                                            row_place_text({unclear.second_row, unclear.second_order}, first)));
}

// Without a perception, only a target found in a restored container is held against what was perceived of it. With
// one, a target that no record was perceived of is held to reading like no other element of the page: its locator may
// find any of several that read alike.
bool has_check(const ExecutionContext& context, const actions::ExecutionTarget& target,
               const std::optional<PerceivedPlace>& place) {
  return place || holding_container(target) || context.places != nullptr;
}

// The target's place, where a place that is unclear fails the action.
ExecutorResult<std::optional<PerceivedPlace>> known_place(const ExecutionContext& context,
                                                          const actions::ExecutionTarget& target) {
  auto perceived = perceived_place(context, target);
  if (!perceived) return fail(unclear_target(target, perceived.error()));
  return *std::move(perceived);
}

// The target as its locator finds it, once its container is back where it was perceived.
struct Located {
  std::optional<PerceivedPlace> place;
  OwnedReference locator;
  ExecutorResult<OwnedReference> element;
};

ExecutorTask<Located> locate(ExecutionContext& context, const actions::ExecutionTarget& target,
                             ExecutorError not_found) {
  std::optional<PerceivedPlace> place = CO_TRY(known_place(context, target));
  co_await restore_discovery_scrolls(context, target);
  OwnedReference locator = CO_TRY(co_await replay(context, target.locator_steps));
  ExecutorResult<OwnedReference> element = co_await target_element_handle(context, locator, std::move(not_found));
  co_return Located{std::move(place), std::move(locator), std::move(element)};
}

// Nothing found is the action's own failure, unless the target is held to its place: it reads like other controls, or
// its container was restored. Then the element that stands for it is looked for where it was perceived.
bool held_when_unlocated(const actions::ExecutionTarget& target, const std::optional<PerceivedPlace>& place) {
  return holding_container(target) || perceived_alike(place);
}

// The locator plan of the root element of the target's document: its own plan as far as the last frame it enters.
std::vector<actions::LocatorStep> document_root_plan(const std::vector<actions::LocatorStep>& steps) {
  const auto after_frames = std::ranges::find_if(std::views::reverse(steps), [](const actions::LocatorStep& step) {
    return std::holds_alternative<actions::FrameLocator>(step);
  });
  std::vector<actions::LocatorStep> plan(steps.begin(), after_frames.base());
  plan.push_back(actions::Locator{":root"});
  return plan;
}

// The failure of a target that its locator found nothing for, where the page shows elements that answer to it and
// `standing` of them, none or several, stand for it: a list that shows other rows there than the target's.
ExecutorError changed_unlocated(const actions::ExecutionTarget& target, const std::optional<PerceivedPlace>& place,
                                std::int64_t standing) {
  const TargetIdentity identity = identity_of(target, place, Holding::Row);
  const std::string stand = standing == 0 ? "nothing stands" : fmt::format("{} elements stand", standing);
  if (identity.by_container || !identity.row) {
    return ExecutorError::message(
        fmt::format("target changed: with its scrolled container back where \"{}\" was found, {} there for it",
                    identity.label, stand));
  }
  return ExecutorError::message(fmt::format("target changed: \"{}\" was perceived {}, and {} there now", identity.label,
                                            row_place_text({*identity.row, identity.row_order}), stand));
}

// Why the element that stands for a target its locator found nothing for, in `lookup`, was not found either: it is
// changed where the page shows elements that answer to it; where it shows none, or does not answer, the place could not
// be checked in time.
ExecutorError unlocated_failure(const actions::ExecutionTarget& target, const std::optional<PerceivedPlace>& place,
                                const ExecutorResult<UnlocatedCheck>& check, const ExecutorError& lookup) {
  if (check && check->verdict == Unlocated::Changed) return changed_unlocated(target, place, check->standing);
  return unconfirmed(target, lookup);
}

// Where a target held to its place was found by nothing in `lookup`: the one element of its document, or of its
// restored container, that stands for it, handed back by the same run of the check, as `standing_element` takes one in
// place of a located element that stands for the target no more. The check runs on the root element of the target's
// document, which its locator finds within the lookup's time-out.
ExecutorTask<OwnedReference> standing_unlocated(ExecutionContext& context, const actions::ExecutionTarget& target,
                                                const std::optional<PerceivedPlace>& place, Holding holding,
                                                const ExecutorError& lookup) {
  if (holding != Holding::Row) co_return fail(unconfirmed(target, lookup));
  static const std::string script = browser_assets::with_container_symbol(js::kStandingUnlocated);
  const ExecutorResult<OwnedReference> root = co_await replay(context, document_root_plan(target.locator_steps));
  if (!root) co_return fail(unconfirmed(target, lookup));
  ExecutorResult<std::optional<OwnedReference>> answer = co_await call_for_object(
      context, root->get(), "evaluateHandle",
      {protocol::bridge_function(script), check_input(target, place, holding), short_timeout_options()});
  if (!answer || !*answer) co_return fail(unconfirmed(target, lookup));
  if ((*answer)->get().kind == "ElementHandle") co_return **std::move(answer);
  const ExecutorResult<UnlocatedCheck> check =
      co_await read_handle_value<UnlocatedCheck>(context, (*answer)->get(), kUnlocatedCheck);
  co_return fail(unlocated_failure(target, place, check, lookup));
}

// The same for an action made through a locator: one that finds that element from its document or its container.
ExecutorTask<OwnedReference> unlocated_locator(ExecutionContext& context, const actions::ExecutionTarget& target,
                                               const std::optional<PerceivedPlace>& place,
                                               const ExecutorError& lookup) {
  static const std::string script = browser_assets::with_container_symbol(js::kUnlocatedPath);
  const ExecutorResult<OwnedReference> root = co_await replay(context, document_root_plan(target.locator_steps));
  if (!root) co_return fail(unconfirmed(target, lookup));
  const ExecutorResult<UnlocatedCheck> check = co_await read_script<UnlocatedCheck>(
      context, root->get(), script, {check_input(target, place, Holding::Row), short_timeout_options()},
      kUnlocatedCheck);
  if (check && check->verdict == Unlocated::Moved && check->path) {
    if (const auto plan = plan_to_standing(target, *check->path)) co_return co_await replay(context, *plan);
  }
  co_return fail(unlocated_failure(target, place, check, lookup));
}

}  // namespace

// A row that reads nothing tells the model nothing when quoted: its place among the alike controls does.
std::string row_place_text(RowPlace place, std::optional<RowPlace> after) {
  if (!place.text.empty()) return fmt::format("in the row \"{}\"", base::cut_scalars(place.text, kQuotedRowCharacters));
  if (!place.order) return "in a row that reads nothing";
  // After a place named so, the list is known.
  if (after && after->text.empty() && after->order) return fmt::format("as the {}", ordinal(*place.order + 1));
  return fmt::format("as the {} of the alike controls of its list", ordinal(*place.order + 1));
}

ExecutorError target_changed(const TargetIdentity& identity, ChangeSeen when, std::string_view found, RowPlace row) {
  const ChangeWording wording = wording_of(when);
  const std::string_view prefix = wording.prefix;
  if (identity.row) {
    const RowPlace perceived{*identity.row, identity.row_order};
    return ExecutorError::message(fmt::format("{}: \"{}\" was perceived {}, and {} stands {}", prefix, identity.label,
                                              row_place_text(perceived), wording.element,
                                              row_place_text(row, perceived)));
  }
  const std::string_view reads = base::cut_scalars(found, kLongLabelCharacters);
  if (identity.by_container) {
    // Where what stands there reads as the target, its text tells nothing: where it stands among its rows does.
    const std::string where = reads == identity.label ? " " + row_place_text(row) : "";
    return ExecutorError::message(
        fmt::format("{}: with its scrolled container back where \"{}\" was found, it reads \"{}\"{}", prefix,
                    identity.label, reads, where));
  }
  return ExecutorError::message(
      fmt::format("{}: what stands where \"{}\" was found now reads \"{}\"", prefix, identity.label, reads));
}

json::ReadResult<SeenTarget> read_seen_target(const json::Value& value) {
  return kSeenTarget(value);
}

ExecutorError changed_as_acted_on(const TargetIdentity& identity, ChangeSeen when, const SeenTarget& seen,
                                  ExecutorError::Cause cause) {
  if (seen.destination && when == ChangeSeen::AtPress) when = ChangeSeen::AtPressOnDropTarget;
  if (seen.unreadable) {
    const ChangeWording wording = wording_of(when);
    return ExecutorError::message(fmt::format("could not confirm the {} \"{}\"{}: {}", wording.held, identity.label,
                                              wording.moment, *seen.unreadable),
                                  cause);
  }
  if (seen.displaced) return displaced_container(identity.label, when, cause);
  return ExecutorError::message(target_changed(identity, when, seen.found, {seen.row, seen.order}).text(), cause);
}

Result<std::optional<PerceivedPlace>, UnclearPlace> perceived_place(const ExecutionContext& context,
                                                                    const actions::ExecutionTarget& target) {
  if (!context.places) return std::optional<PerceivedPlace>();
  auto place = context.places->of(target);
  const std::optional<RowReadAgain>& again = context.row_read_again;
  if (place && *place && again && again->selector == target.selector) {
    (*place)->row_text = again->row_text;
    (*place)->row_order = again->row_order;
  }
  return place;
}

json::Object perceived_target(const actions::ExecutionTarget& target, const std::optional<PerceivedPlace>& place) {
  json::Object perceived = {{"label", target.label},
                            {"tag", target.tag},
                            {"rowText", place ? json::Value(place->row_text) : json::Value()},
                            {"isAlike", perceived_alike(place)}};
  if (place && place->row_order) perceived.emplace("rowOrder", *place->row_order);
  if (place && !place->names.empty()) perceived.emplace("names", place->names);
  return perceived;
}

bool is_held_to_place(TargetRole role) {
  return holding_of(role, std::nullopt) == Holding::Place;
}

json::Object place_check(const actions::ExecutionTarget& target) {
  return check_input(target, std::nullopt, Holding::Place);
}

ExecutorTask<TargetElement> find_target_element(ExecutionContext& context, const actions::ExecutionTarget& target,
                                                ExecutorError not_found, TargetRole role) {
  Located located = CO_TRY(co_await locate(context, target, std::move(not_found)));
  const Holding holding = holding_of(role, located.place);
  if (!located.element && held_when_unlocated(target, located.place)) {
    OwnedReference standing =
        CO_TRY(co_await standing_unlocated(context, target, located.place, holding, located.element.error()));
    co_return TargetElement{std::move(located.locator), std::move(standing),
                            identity_of(target, located.place, holding)};
  }
  if (!located.element || !has_check(context, target, located.place)) {
    co_return TargetElement{std::move(located.locator), std::move(located.element), std::nullopt};
  }
  // An element that is found and cannot be checked is never acted on.
  OwnedReference standing =
      CO_TRY(co_await standing_element(context, *located.element, target, located.place, holding));
  co_return TargetElement{std::move(located.locator), std::move(standing), identity_of(target, located.place, holding)};
}

namespace {

// The locator of a target that was checked, with the element held for it: `checked`, that the check ran on, where the
// locator is that element's own, else the one that the locator finds, held to the target once more.
ExecutorTask<TargetLocator> held_through(ExecutionContext& context, OwnedReference locator,
                                         std::optional<OwnedReference> checked, const actions::ExecutionTarget& target,
                                         const std::optional<PerceivedPlace>& place) {
  if (!checked) checked = CO_TRY(co_await find_target_again(context, locator, target));
  TargetIdentity identity = identity_of(target, place, holding_of(TargetRole::Acted, place));
  co_return TargetLocator{std::move(locator), HeldElement{*std::move(checked), std::move(identity)}};
}

}  // namespace

ExecutorTask<TargetLocator> build_target_locator(ExecutionContext& context, const actions::ExecutionTarget& target) {
  const std::optional<PerceivedPlace> place = CO_TRY(known_place(context, target));
  if (!has_check(context, target, place))
    co_return TargetLocator{CO_TRY(co_await replay(context, target.locator_steps)), std::nullopt};
  Located located = CO_TRY(co_await locate(context, target, ExecutorError::element_not_found()));
  if (!located.element && held_when_unlocated(target, place)) {
    OwnedReference locator = CO_TRY(co_await unlocated_locator(context, target, place, located.element.error()));
    co_return co_await held_through(context, std::move(locator), std::nullopt, target, place);
  }
  // A snippet may wait for an element that is not there yet: nothing is held for it.
  if (!located.element) co_return TargetLocator{std::move(located.locator), std::nullopt};
  Standing standing = CO_TRY(co_await standing_locator(context, std::move(located.locator), *located.element, target,
                                                       place, holding_of(TargetRole::Acted, place)));
  std::optional<OwnedReference> checked;
  if (standing.same) checked = *std::move(located.element);
  co_return co_await held_through(context, std::move(standing.locator), std::move(checked), target, place);
}

ExecutorTask<OwnedReference> build_container_locator(ExecutionContext& context,
                                                     const actions::ExecutionTarget& container) {
  if (!has_check(context, container, std::nullopt)) co_return co_await replay(context, container.locator_steps);
  co_await restore_discovery_scrolls(context, container);
  OwnedReference locator = CO_TRY(co_await replay(context, container.locator_steps));
  ExecutorResult<OwnedReference> element = co_await target_element_handle(context, locator);
  if (!element) co_return std::move(locator);
  Standing standing = CO_TRY(co_await standing_locator(context, std::move(locator), *element, container, std::nullopt,
                                                       holding_of(TargetRole::Scrolled, std::nullopt)));
  co_return std::move(standing.locator);
}

ExecutorTask<OwnedReference> find_target_again(ExecutionContext& context, const BridgeReference& locator,
                                               const actions::ExecutionTarget& target) {
  const std::optional<PerceivedPlace> place = CO_TRY(known_place(context, target));
  ExecutorResult<OwnedReference> element = co_await target_element_handle(context, locator);
  if (!element && held_when_unlocated(target, place)) {
    co_return co_await standing_unlocated(context, target, place, Holding::Row, element.error());
  }
  if (!element) co_return fail(element.error());
  if (!has_check(context, target, place)) co_return *std::move(element);
  co_return co_await standing_element(context, *element, target, place);
}

ExecutorTask<std::optional<OwnedReference>> replacement_of_removed(ExecutionContext& context,
                                                                   const BridgeReference& element,
                                                                   const TargetIdentity& identity) {
  static const std::string script = browser_assets::with_container_symbol(js::kReplacedTarget);
  co_return co_await element_from_script(context, element, script, {identity.check, short_timeout_options()});
}

ExecutorTask<OwnedReference> target_element_handle(ExecutionContext& context, const BridgeReference& locator,
                                                   ExecutorError not_found) {
  protocol::OwnedAnswer answer =
      CO_TRY(co_await protocol::bridge_call_owning(context.peer, locator, "elementHandle", {short_timeout_options()}));
  if (answer.object) co_return *std::move(answer.object);
  if (answer.value.is_null_or_undefined()) co_return fail(std::move(not_found));
  co_return fail(ExecutorError::unexpected_result("Locator.elementHandle() did not return a reference or null"));
}

bool may_need_shadow_hosts(const actions::ExecutionTarget& target) {
  if (!target.fallback_dom_path) return false;
  const std::string_view path = *target.fallback_dom_path;
  // The walk enters the frames that the path names: a target in a frame whose path names none cannot be reached.
  const bool enters_frames = path.find(kFrameBoundary) != std::string_view::npos;
  return enters_frames == target.inside_frame &&
         (target.in_shadow_root || path.find(kShadowBoundary) != std::string_view::npos);
}

ExecutorTask<std::optional<HeldElement>> resolve_through_shadow_hosts(ExecutionContext& context,
                                                                      const actions::ExecutionTarget& target) {
  if (!may_need_shadow_hosts(target)) co_return std::nullopt;
  const std::optional<PerceivedPlace> place = CO_TRY(known_place(context, target));
  // Each frame on the way is entered as the walk finds its owner, whose root no frame locator may see into.
  const std::vector<std::string_view> documents = base::split(*target.fallback_dom_path, kFrameBoundary);
  const std::span<const std::string_view> owners(documents.data(), documents.size() - 1);
  const std::optional<OwnedReference> frame = CO_TRY(co_await frame_through_documents(context, owners));
  if (!frame && !owners.empty()) co_return std::nullopt;
  const json::Object input = walk_input(context, documents.back(), target.selector);
  std::optional<OwnedReference> found = CO_TRY(
      co_await element_from_script(context, frame ? frame->get() : context.page, js::kFindThroughShadowHosts, {input}));
  if (!found) co_return std::nullopt;
  OwnedReference standing = CO_TRY(co_await standing_element(context, *found, target, place));
  co_return HeldElement{std::move(standing), identity_of(target, place, Holding::Row)};
}

std::vector<std::string> shadow_host_selectors(std::string_view dom_path) {
  std::vector<std::string_view> parts = base::split(dom_path, kShadowBoundary);
  parts.pop_back();  // Leads to the element itself, which the target's selector finds.
  std::vector<std::string> selectors;
  for (const std::string_view part : parts) selectors.push_back(dom_path_to_css(part));
  return selectors;
}

}  // namespace galvertine::executor
