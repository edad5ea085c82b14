#include "action_observation/dom/node_key.h"

#include <iterator>

#include <fmt/format.h>

#include "base/text.h"
#include "base/utf16_hash.h"

namespace galvertine::action_observation {
namespace {

constexpr std::size_t kUnitsKeptAtEachEnd = 247;

// Where a cut splits a surrogate pair, the half that a page script keeps arrives here as U+FFFD.
std::string bounded(std::string key) {
  const std::size_t units = base::utf16_length(key);
  if (units <= kMaxNodeKeyUnits) return key;

  std::string shortened(base::cut_utf16(key, kUnitsKeptAtEachEnd));
  if (base::utf16_length(shortened) < kUnitsKeptAtEachEnd) base::append_scalar(shortened, base::kReplacementCharacter);
  shortened += fmt::format("#{:08x}{:08x}#", base::hash_utf16(key, 0x811c9dc5, 0x01000193),
                           base::hash_utf16(key, 0x9e3779b9, 0x85ebca6b));

  std::string_view tail = std::string_view(key).substr(base::cut_utf16(key, units - kUnitsKeptAtEachEnd).size());
  if (base::utf16_length(tail) > kUnitsKeptAtEachEnd) {
    base::take_scalar(tail);
    base::append_scalar(shortened, base::kReplacementCharacter);
  }
  return shortened.append(tail);
}

}  // namespace

std::string join_node_key(std::span<const KeySegment> upwards) {
  if (upwards.empty()) return std::string(kRootKey);
  std::string key;
  for (auto segment = upwards.rbegin(); segment != upwards.rend(); ++segment) {
    if (!key.empty()) key += '/';
    if (segment->parent_type == NodeType::Document) {
      key.append("F>").append(segment->tag);
    } else {
      if (segment->parent_type == NodeType::ShadowRoot) key += "S>";
      fmt::format_to(std::back_inserter(key), "{}[{}]", segment->tag, segment->index);
    }
  }
  return bounded(std::move(key));
}

std::string fallback_node_key(BackendNodeId node) {
  return fmt::format("bn:{}", node);
}

bool is_ancestor_key(std::string_view ancestor, std::string_view key) {
  return key.starts_with(ancestor) && key.substr(ancestor.size()).starts_with('/');
}

}  // namespace galvertine::action_observation
