#include "page_scan/steps/scan_accumulator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <utility>

#include "json/view.h"

namespace galvertine::page_scan {
namespace {

using page_bridge::RawCaptureError;

// Verdicts on an element are the decision service's. The collector strips them too, but it runs in the page.
constexpr std::array<std::string_view, 17> kDecisionKeys{
    "id",
    "isActionable",
    "isActionableReason",
    "whyActionable",
    "clickTargetSelector",
    "clickTargetCategory",
    "clickTargetId",
    "clickTargetPhantomId",
    "clickTargetIsSelf",
    "clickTargetAncestorTag",
    "clickTargetAncestorBbox",
    "clickTargetAncestorEvents",
    "affordance",
    "affordances",
    "matchHint",
    "searchBlob",
    "searchBlobSources",
};

void strip_element_decisions(json::Value& element) {
  if (json::Object* record = element.if_object()) {
    for (const std::string_view key : kDecisionKeys) record->erase(key);
  }
}

// A record that stands for an earlier one names the window's scroll of that one, found with the window alone scrolled:
// "supersedes" {discoveryScrollX, discoveryScrollY, path}. That one is dropped. It was of the same element, which a
// later position found under the same path with another box, or of one that the page has dropped since and put this
// one in the place of, or of what a position at the same scroll found under the path before the page gave it to other
// content; "path" names the earlier record's path where it is not this one's, as for a node that was gone when it was
// recorded.
constexpr std::string_view kSupersedesKey = "supersedes";

bool is_superseded(json::View earlier, std::string_view path, json::View supersedes) {
  const std::string_view earlier_path = supersedes["path"].string().value_or(path);
  return earlier["path"].string() == earlier_path && !earlier["discoveryContainerSelector"].exists() &&
         !earlier["discoveryFrames"].exists() &&
         earlier["discoveryScrollX"].number() == supersedes["discoveryScrollX"].number() &&
         earlier["discoveryScrollY"].number() == supersedes["discoveryScrollY"].number();
}

// Drops the first record that `earlier` names, as `is_superseded` reads it, where there is one.
void drop_earlier(json::Array& elements, std::string_view path, json::View earlier) {
  const auto held =
      std::ranges::find_if(elements, [&](const json::Value& each) { return is_superseded(each, path, earlier); });
  if (held != elements.end()) elements.erase(held);
}

void drop_superseded(json::Array& elements, json::Value& element) {
  json::Object* record = element.if_object();
  if (!record) return;
  const json::Value supersedes = json::take(*record, kSupersedesKey);
  if (const auto path = json::member(*record, "path").string(); path && supersedes.is_object()) {
    drop_earlier(elements, *path, supersedes);
  }
  record->erase(kSupersedesKey);
}

// Records of earlier positions that no longer hold, which a later position names as "withdrawn" [{path,
// discoveryScrollX, discoveryScrollY}]: each is dropped, as a superseded record is.
constexpr std::string_view kWithdrawnKey = "withdrawn";

void drop_withdrawn(json::Array& elements, json::View answer) {
  for (const json::View withdrawn : answer[kWithdrawnKey].elements()) {
    if (const auto path = withdrawn["path"].string()) drop_earlier(elements, *path, withdrawn);
  }
}

ScanResult<void> check_collector_answer(json::View answer) {
  const auto invalid = [](std::string_view label) { return fail(RawCaptureError::invalid_answer(label)); };
  if (!answer.object()) return invalid("host scan object");
  if (!answer["_phase"].object()) return invalid("host scan phase");
  if (!answer["perPositionResults"][0].object()) return invalid("host per-position result");
  if (!answer["e"].array()) return invalid("element array");
  return {};
}

void annotate_phase(json::Object& phase, const HostStep& step) {
  const double page_settle_ms = json::member(phase, "settleMs").number().value_or(0);
  phase["settleMs"] = page_settle_ms + step.scroll.settle_ms + static_cast<double>(step.render_wait_ms);
  phase["hostRenderWaitMs"] = step.render_wait_ms;
  phase["hostSettleWaitMs"] = step.settle_wait_ms;
  phase["hostManagedSettling"] = true;
}

void annotate_position_result(json::Object& result, const HostStep& step) {
  const auto render_wait_ms = static_cast<double>(step.render_wait_ms);
  const bool scroll_ok = json::member(result, "scrollOk").is_true() && step.scroll.scroll_ok;
  result["scrollOk"] = scroll_ok;
  result["attempts"] = step.scroll.attempts;
  result["settleMs"] = step.scroll.settle_ms + render_wait_ms;
  result["hostRenderWaitMs"] = step.render_wait_ms;
  result["hostSettleWaitMs"] = step.settle_wait_ms;
  result["preCheckpointX"] = step.scroll.actual_x;
  result["preCheckpointY"] = step.scroll.actual_y;
  if (const auto wall_ms = json::member(result, "perPositionWallMs").number()) {
    result["perPositionWallMs"] =
        static_cast<double>(step.settle_wait_ms) + (step.scroll.settle_ms + *wall_ms + render_wait_ms);
  }
}

void merge_phase_totals(json::Object& totals, const json::Object& phase) {
  for (const json::Member& member : phase) {
    const auto [entry, is_new] = totals.emplace(member.key(), member.value());
    if (is_new) continue;
    json::Value& total = entry->value();
    if (total.is_bool() && member.value().is_bool()) {
      total = total.get_bool() || member.value().get_bool();
    } else if (total.is_number() && member.value().is_number()) {
      const double sum = *json::View(total).number() + *json::View(member.value()).number();
      if (std::isfinite(sum)) total = sum;
    }
  }
}

}  // namespace

ScanResult<void> ScanAccumulator::add_position(json::Value collector_answer, const HostStep& step) {
  // The deadline can pass between the host's last look at it and the collector's first, which then scans nothing.
  const json::View view(collector_answer);
  if (view["_phase"]["deadlineReached"].is_true() && view["perPositionResults"].array() &&
      view["perPositionResults"].elements().empty()) {
    deadline_reached = true;
    return {};
  }
  TRY(check_collector_answer(collector_answer));
  json::Object& answer = collector_answer.get_object();

  for (json::Value& element : answer["e"].get_array()) {
    strip_element_decisions(element);
    drop_superseded(findings.elements, element);
    findings.elements.push_back(std::move(element));
  }
  drop_withdrawn(findings.elements, view);
  for (const json::View entry : json::member(answer, "newPaths").elements()) {
    const auto path = entry.string();
    if (path && findings.seen_path_set.emplace(*path).second) findings.seen_paths.emplace_back(*path);
  }
  findings.seen_paths_in_page = findings.seen_paths.size();
  json::Array& results = answer["perPositionResults"].get_array();
  annotate_position_result(results.front().get_object(), step);
  for (json::Value& result : results) findings.position_results.push_back(std::move(result));
  if (const auto url = json::member(answer, "url").string()) findings.url = *url;

  json::Object& phase = answer["_phase"].get_object();
  annotate_phase(phase, step);
  server_perception_only |= json::member(phase, "serverPerceptionOnly").is_true();
  deadline_reached |= json::member(phase, "deadlineReached").is_true();
  merge_phase_totals(phase_totals, phase);
  return {};
}

void ScanAccumulator::resize_records(json::View resized) {
  for (const json::View entry : resized.elements()) {
    const auto path = entry["path"].string();
    const auto width = entry["width"].int64();
    const auto height = entry["height"].int64();
    if (!path || !width || !height) continue;
    json::Array& elements = findings.elements;
    const auto held =
        std::ranges::find_if(elements, [&](const json::Value& each) { return is_superseded(each, *path, entry); });
    if (held == elements.end() || !held->is_object()) continue;
    held->get_object()["width"] = *width;
    held->get_object()["height"] = *height;
  }
}

void ScanAccumulator::extend_window(const Positions& scanned) {
  for (const Position position : scanned) window_end_y = std::max(window_end_y, position.y);
}

StepResults ScanAccumulator::results_since(std::size_t mark) const {
  return StepResults(findings.position_results.data(), findings.position_results.size()).subspan(mark);
}

}  // namespace galvertine::page_scan
