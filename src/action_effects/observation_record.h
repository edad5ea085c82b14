// One change that a batch of actions made to the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "action_effects/observed_node.h"

namespace galvertine::action_effects {

struct NodeAdded {
  ObservedNode node;
};

// The node as it was before its removal.
struct NodeRemoved {
  ObservedNode node;
};

// An absent value means that the attribute was not there, and is written as null.
struct AttributeChanged {
  std::string node_key;
  std::string name;
  std::optional<std::string> old_value;
  std::optional<std::string> new_value;
};

struct TextChanged {
  std::string node_key;
  std::optional<std::string> old_text;
  std::optional<std::string> new_text;
};

// A change to an input whose value must not be recorded.
struct MaskedInput {
  std::string node_key;
  std::uint32_t value_length = 0;
};

struct ScrollPoint {
  double x = 0;
  double y = 0;
  std::optional<std::string> target_node_key;
};

// A list item, row or the like.
struct ViewportEntry {
  std::string node_key;
  std::string label;
  std::string role;

  auto operator<=>(const ViewportEntry&) const = default;
};

enum class SurfaceKind { Page, Container };

// What was scrolled.
struct ViewportSurface {
  SurfaceKind kind = SurfaceKind::Page;
  std::optional<std::string> node_key;
  std::optional<std::string> label;
};

// What a scroll moved into and out of view. The counts are those before the lists were cut.
struct ViewportChange {
  ViewportSurface surface;
  std::vector<ViewportEntry> entered;
  std::vector<ViewportEntry> exited;
  std::vector<ViewportEntry> remained_inside;
  std::uint64_t entered_count = 0;
  std::uint64_t exited_count = 0;
  std::uint64_t remained_inside_count = 0;
  bool complete = true;
};

struct Scrolled {
  ScrollPoint before;
  ScrollPoint after;
  std::optional<ViewportChange> viewport;
};

using ObservedChange = std::variant<NodeAdded, NodeRemoved, AttributeChanged, TextChanged, MaskedInput, Scrolled>;

enum class RecordPhase { BeforeBatch, Action, BetweenActions, AfterBatch };

struct ObservationRecord {
  // Records and checkpoints are numbered by one counter.
  std::uint64_t sequence = 0;
  RecordPhase phase = RecordPhase::Action;
  std::optional<std::uint64_t> action_ref;
  ObservedChange change;
  // In milliseconds. Left out when unknown; written as null when not finite.
  std::optional<double> timestamp_ms;
};

void write_json(json::Writer& writer, const ScrollPoint& point);
void write_json(json::Writer& writer, const ViewportEntry& entry);
void write_json(json::Writer& writer, const ViewportSurface& surface);
void write_json(json::Writer& writer, const ViewportChange& change);
void write_json(json::Writer& writer, const ObservationRecord& record);

}  // namespace galvertine::action_effects
