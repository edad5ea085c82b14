// A scrollable page behind a FakeSdk that answers the scan scripts as the real ones would.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "browser_assets/page_scripts.h"
#include "page_bridge/page_bridge.h"
#include "page_scan/scan_options.h"
#include "support/async_test.h"
#include "support/fake_sdk.h"
#include "support/fake_settlement.h"
#include "support/sample_snapshot.h"

namespace galvertine::testing {

// It has one element for each position at which the collector has run.
class FakeDocument {
 public:
  static constexpr double kViewportHeight = 800;

  FakeDocument(FakeSdk& sdk, std::string target) {
    sdk.on("evaluate", [this, id = std::move(target)](const SdkRequest& request) -> std::optional<SdkAnswer> {
      if (request.target != id) return std::nullopt;
      const std::string name = script_name(request);
      ran.push_back(name);
      const auto scripted = once.lower_bound(name);
      if (scripted == once.end() || scripted->first != name) return answer(name, request.arg(1));
      return once.extract(scripted).mapped();
    });
    sdk.on("wheel", [this](const SdkRequest& request) -> std::optional<SdkAnswer> {
      if (follows_wheel && !is_locked) scroll_to(y + request.arg(1).number().value());
      return std::nullopt;
    });
  }

  double height = kViewportHeight;
  double y = 0;
  bool follows_scripts = true;
  bool follows_wheel = true;
  bool is_locked = false;
  // Answers that take the place of the next runs of a script.
  std::multimap<std::string, SdkAnswer> once;

  // The page loses the paths that its collector keeps just before this run of the collector, as a new document would.
  std::optional<std::size_t> forgets_paths_at;
  // The longest part of the finished snapshot that the page answers.
  std::size_t part_chars = std::numeric_limits<std::size_t>::max();

  std::vector<std::string> ran;
  // Where the page stood at each run of the collector.
  std::vector<double> collected_at;
  // The "seenPathsFrom" of each request to the collector, and the number of its "seenPathsAdded".
  std::vector<std::pair<std::uint64_t, std::size_t>> seen_paths_sent;

 private:
  static std::string script_name(const SdkRequest& request) {
    const auto& scripts = browser_assets::page_script_bundle();
    if (request.script() == scripts.snapshot_codec_script) return std::string(request.arg(1)["op"].string_or(""));
    const std::map<std::string_view, std::string> names{
        {scripts.dom_native_cloak_script, "cloak"},         {scripts.collector_arm_script, "arm"},
        {scripts.page_geometry_script, "geometry"},         {scripts.scroll_step_script, "step"},
        {scripts.unified_collector_script, "collect"},      {scripts.post_scan_probe_script, "probe"},
        {scripts.collector_prepare_script, "reset"},        {scripts.capture_lock_settle_script, "lock"},
        {scripts.scroll_restore_script, "restore"},         {scripts.collector_teardown_script, "teardown"},
        {scripts.search_bundle_script, "bundle"},           {scripts.page_text_index_script, "index"},
        {scripts.declared_shadow_roots_script, "declared"}, {scripts.wheel_point_script, "wheel point"},
        {scripts.collector_resized_script, "resized"},
    };
    return names.contains(request.script()) ? names.at(request.script()) : "boundary";
  }

  void scroll_to(double target) { y = std::clamp(target, 0.0, height - kViewportHeight); }
  bool is_at(json::View position) const { return std::abs(y - position["y"].number().value()) <= 1; }

  SdkAnswer answer(std::string_view name, json::View argument) {
    if (name == "arm" || name == "teardown") is_locked = name == "arm";
    if (name == "lock") is_locked = argument["captureLock"].boolean().value_or(is_locked);
    if (name == "prepare" || name == "reset") paths_.clear();
    const bool scrolls = name == "restore" || (name == "step" && argument["dispatchScroll"].is_true());
    if (scrolls && follows_scripts) scroll_to(argument["y"].number().value());

    if (name == "arm") return json::Object{{"ok", true}};
    if (name == "prepare") return json::Object{{"prepared", true}};
    if (name == "lock") return json::Object{{"x", 0}, {"y", y}};
    if (name == "wheel point") return json::Object{{"x", 500}, {"y", kViewportHeight / 2}};
    if (name == "restore") return json::Object{{"ok", is_at(argument)}};
    if (name == "step") return json::Array{is_at(argument), 0, y, scrolls ? 1 : 0, 0};
    if (name == "probe") return json::Array{0, height - kViewportHeight, 0, false};
    if (name == "geometry") {
      return json::Array{1000, kViewportHeight, 1000, height, 1000, height, 0, y, false, nullptr, "https://page.test/"};
    }
    if (name == "collect") return collect(argument);
    if (name == "finalize") return finalize_answer(sample_snapshot(paths_));
    if (name == "finalize-part") return finalize_part(argument);
    if (name == "declared") return false;
    if (name == "resized") return json::Object{{"resized", json::Array{}}};
    return true;
  }

  // Keeps the paths seen so far, as the page does.
  bool keeps_seen_paths(json::View request) {
    if (forgets_paths_at == collected_at.size()) paths_.clear();
    const std::uint64_t from = request["seenPathsFrom"].uint64().value();
    seen_paths_sent.emplace_back(from, request["seenPathsAdded"].elements().size());
    if (from != 0 && from != paths_.size()) return false;
    if (from == 0) paths_.clear();
    for (const json::View path : request["seenPathsAdded"].elements()) paths_.emplace_back(path.string().value());
    return true;
  }

  json::Object collect(json::View request) {
    if (!keeps_seen_paths(request)) return {{"seenPathsUnknown", true}};
    const json::View position = request["positions"][0];
    collected_at.push_back(y);
    json::Array elements;
    json::Array new_paths;
    const std::string path = fmt::format("html[1]>html[1]>body[1]>a[{}]", std::lround(y) + 1);
    if (std::ranges::count(paths_, path) == 0) {
      paths_.push_back(path);
      new_paths.emplace_back(path);
      elements.push_back(json::Object{{"path", path}, {"selector", "a"}, {"x", 1}, {"y", 2}, {"isActionable", true}});
    }
    json::Array results;
    results.push_back(json::Object{
        {"x", 0}, {"y", position["y"].copy()}, {"actualX", 0}, {"actualY", y}, {"scrollOk", is_at(position)}});
    return {{"e", elements},
            {"newPaths", new_paths},
            {"perPositionResults", results},
            {"_phase", json::Object{{"serverPerceptionOnly", true}, {"scanMs", 3}}}};
  }

  // A part of the finished answer as the page cuts it, here of at most `part_chars` bytes.
  json::Object finalize_part(json::View request) {
    json::Object answer = finalize_answer(sample_snapshot(paths_));
    const std::string text(answer.at("json").as_string());
    const std::size_t from = request["from"].uint64().value();
    const std::size_t size = std::min<std::size_t>(request["partChars"].uint64().value(), part_chars);
    answer["json"] = text.substr(std::min(from, text.size()), size);
    answer["next"] = from + size < text.size() ? json::Value(from + size) : json::Value();
    return answer;
  }

  std::vector<std::string> paths_;
};

inline protocol::BridgeReference sample_reference(std::string id) {
  return {std::move(id), "object"};
}

// A page of one FakeDocument and no child frames.
class FakePageTest : public AsyncTest {
 protected:
  FakePageTest() {
    sdk.on("mouse", sample_reference("mouse"));
    sdk.on("mainFrame", sample_reference("main"));
    sdk.on("frames", json::Array(1, protocol::encode_bridge_reference(sample_reference("main"))));
  }

  FakeSdk sdk;
  FakeDocument document{sdk, "page"};
  std::shared_ptr<FakeSettlement> settlement = std::make_shared<FakeSettlement>();
  page_bridge::PageHandleBridge page{sdk.peer(), sample_reference("page"), settlement};
  page_scan::ScanOptions options;
};

}  // namespace galvertine::testing
