/*
 * Joins element paths across frames and turns a frame's path into the node key of its owner
 * element. Joining puts a marker between the two documents. Deriving the key splits the path at
 * ">" again and lets a marker choose the form of the one step after it; a step without a marker
 * gives its tag and zero-based index.
 */
#include "page_scan/frames/frame_paths.h"

#include <cstdint>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/numbers.h"
#include "base/text.h"

namespace galvertine::page_scan {
namespace {

constexpr std::string_view kIntoFrame = ">>F>>";
constexpr std::string_view kIntoShadow = ">>S>>";
// A path begins with this twice, but only in the top document.
constexpr std::string_view kRootStep = "html[1]>";
constexpr std::size_t kRootStepCount = 2;

struct PathStep {
  std::string_view tag;
  std::uint64_t sibling_index = 0;  // from zero, as node keys count
};

std::optional<PathStep> read_step(std::string_view text) {
  const std::size_t bracket = text.find('[');
  // "iframe[2]" gives the tag "iframe" and the index 1. Position 0 is refused, as taking one from
  // it would wrap around.
  if (bracket == std::string_view::npos || !text.ends_with(']')) return std::nullopt;
  const auto position = base::parse_integer<std::uint64_t>(text.substr(bracket + 1, text.size() - bracket - 2));
  if (!position || *position == 0) return std::nullopt;
  return PathStep{text.substr(0, bracket), *position - 1};
}

}  // namespace

std::string qualify_child_path(std::string_view frame_path, std::string_view child_path) {
  if (child_path.starts_with(kRootStep)) child_path.remove_prefix(kRootStep.size());
  return fmt::format("{}{}{}", frame_path, kIntoFrame, child_path);
}

std::optional<std::string> derive_frame_host_key(std::string_view frame_path) {
  // The bars give a marker a form that no step can have, since a step ends in "]".
  const std::string marked =
      base::replace_all(base::replace_all(frame_path, kIntoShadow, ">|S|>"), kIntoFrame, ">|F|>");
  std::vector<std::string> key_steps;
  std::string_view marker;
  std::size_t steps_read = 0;
  // "html[1]>html[1]>body[1]>iframe[1]>>F>>html[1]>body[1]>iframe[2]" gives
  // "body[0]/iframe[0]/F>html/body[0]/iframe[1]".
  for (const std::string_view piece : base::split(marked, ">")) {
    if (piece.empty()) continue;
    if (piece == "|S|" || piece == "|F|") {
      marker = piece;
      continue;
    }
    const auto step = read_step(piece);
    if (!step) return std::nullopt;
    if (marker == "|F|") {
      key_steps.push_back(fmt::format("F>{}", step->tag));
    } else if (marker == "|S|") {
      key_steps.push_back(fmt::format("S>{}[{}]", step->tag, step->sibling_index));
    } else if (steps_read >= kRootStepCount || step->tag != "html") {
      key_steps.push_back(fmt::format("{}[{}]", step->tag, step->sibling_index));
    }
    ++steps_read;
    marker = {};
  }
  if (key_steps.empty()) return std::nullopt;
  return fmt::format("{}", fmt::join(key_steps, "/"));
}

}  // namespace galvertine::page_scan
