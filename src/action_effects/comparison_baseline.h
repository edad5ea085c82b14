// The page as a batch found it, against which the service compares the batch's observation, and the service's
// acknowledgement of that observation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "action_effects/observed_node.h"
#include "json/read.h"

namespace galvertine::action_effects {

inline constexpr std::uint8_t kBaselineVersion = 1;
inline constexpr std::uint64_t kMaxBaselineBytes = 128 * 1024;

struct BaselineNode {
  std::string address;
  std::optional<std::string> node_key;
  // May name a node that the baseline does not hold.
  std::optional<std::string> parent_address;
  std::string tag;
  std::optional<std::string> role;
  std::optional<std::string> text;
  std::optional<std::string> value;
  std::optional<AttributeMap> attrs;
  std::optional<Rect> rect;
  std::optional<bool> visible;
};

enum class AmbientEvidence { BeforeBatch };

// A change that the page makes by itself.
struct AmbientSignature {
  std::string signature;
  std::uint64_t count = 0;
  std::vector<std::string> decisions;
  std::optional<AmbientEvidence> evidence;
  std::string last_seen_decision_id;
};

struct ComparisonBaselineV1 {
  std::uint8_t version = kBaselineVersion;
  std::string baseline_id;
  std::string capture_id;
  std::string document_epoch;
  std::string url;
  std::vector<BaselineNode> nodes;
  // How many nodes the page had, and the share of them in `nodes`.
  std::uint64_t node_count = 0;
  double coverage = 0;
  std::vector<AmbientSignature> ambient_signatures;
  bool complete = true;
};

struct ActionObservationAckV1 {
  std::uint8_t version = 0;
  std::string batch_id;
  std::string baseline_id;
};

// Strict about form; they judge no value.
json::ReadResult<ComparisonBaselineV1> read_comparison_baseline(const json::Value& value);
json::ReadResult<ActionObservationAckV1> read_action_observation_ack(const json::Value& value);

// Checks the version, that no id is empty and that the coverage lies in 0 to 1.
Result<void, std::string> validate_baseline_content(const ComparisonBaselineV1& baseline);
// Checks the content, then the size.
Result<void, std::string> validate_comparison_baseline(const ComparisonBaselineV1& baseline);

void write_json(json::Writer& writer, const BaselineNode& node);
void write_json(json::Writer& writer, AmbientEvidence evidence);
void write_json(json::Writer& writer, const AmbientSignature& signature);
void write_json(json::Writer& writer, const ComparisonBaselineV1& baseline);

}  // namespace galvertine::action_effects
