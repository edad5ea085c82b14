#include "action_effects/comparison_baseline.h"

#include "json/record.h"

namespace galvertine::action_effects {
namespace {

using json::field;
using json::strict_record;

constexpr auto kAmbientEvidence = json::words<AmbientEvidence>({{"before_batch", AmbientEvidence::BeforeBatch}});

// clang-format off
constexpr auto kRect = strict_record<Rect>("Rect",
    field("x", &Rect::x),
    field("y", &Rect::y),
    field("width", &Rect::width),
    field("height", &Rect::height));

constexpr auto kNode = strict_record<BaselineNode>("BaselineNode",
    field("address", &BaselineNode::address),
    field("nodeKey", &BaselineNode::node_key),
    field("parentAddress", &BaselineNode::parent_address),
    field("tag", &BaselineNode::tag),
    field("role", &BaselineNode::role),
    field("text", &BaselineNode::text),
    field("value", &BaselineNode::value),
    field("attrs", &BaselineNode::attrs),
    field("rect", &BaselineNode::rect, kRect),
    field("visible", &BaselineNode::visible));

constexpr auto kSignature = strict_record<AmbientSignature>("AmbientSignature",
    field("signature", &AmbientSignature::signature),
    field("count", &AmbientSignature::count),
    field("decisions", &AmbientSignature::decisions),
    field("evidence", &AmbientSignature::evidence, kAmbientEvidence),
    field("lastSeenDecisionId", &AmbientSignature::last_seen_decision_id));

constexpr auto kBaseline = strict_record<ComparisonBaselineV1>("ComparisonBaselineV1",
    field("version", &ComparisonBaselineV1::version),
    field("baselineId", &ComparisonBaselineV1::baseline_id),
    field("captureId", &ComparisonBaselineV1::capture_id),
    field("documentEpoch", &ComparisonBaselineV1::document_epoch),
    field("url", &ComparisonBaselineV1::url),
    field("nodes", &ComparisonBaselineV1::nodes, kNode),
    field("nodeCount", &ComparisonBaselineV1::node_count),
    field("coverage", &ComparisonBaselineV1::coverage),
    field("ambientSignatures", &ComparisonBaselineV1::ambient_signatures, kSignature),
    field("complete", &ComparisonBaselineV1::complete));

constexpr auto kAcknowledgement = strict_record<ActionObservationAckV1>("ActionObservationAckV1",
    field("version", &ActionObservationAckV1::version),
    field("batchId", &ActionObservationAckV1::batch_id),
    field("baselineId", &ActionObservationAckV1::baseline_id));
// clang-format on

}  // namespace

json::ReadResult<ComparisonBaselineV1> read_comparison_baseline(const json::Value& value) {
  return kBaseline(value);
}

json::ReadResult<ActionObservationAckV1> read_action_observation_ack(const json::Value& value) {
  return kAcknowledgement(value);
}

Result<void, std::string> validate_baseline_content(const ComparisonBaselineV1& baseline) {
  if (baseline.version != kBaselineVersion) return fail("comparison baseline version must be 1");
  if (baseline.baseline_id.empty() || baseline.capture_id.empty() || baseline.document_epoch.empty()) {
    return fail("comparison baseline identities must not be empty");
  }
  if (!(baseline.coverage >= 0 && baseline.coverage <= 1)) {
    return fail("comparison baseline coverage must be between 0 and 1");
  }
  return {};
}

Result<void, std::string> validate_comparison_baseline(const ComparisonBaselineV1& baseline) {
  TRY(validate_baseline_content(baseline));
  if (json::serialized_size(baseline) > kMaxBaselineBytes) return fail("comparison baseline exceeds 128 KiB");
  return {};
}

void write_json(json::Writer& writer, const BaselineNode& node) {
  writer.begin_object()
      .member("address", node.address)
      .optional_member("nodeKey", node.node_key)
      .optional_member("parentAddress", node.parent_address)
      .member("tag", node.tag)
      .optional_member("role", node.role)
      .optional_member("text", node.text)
      .optional_member("value", node.value)
      .optional_member("attrs", node.attrs)
      .optional_member("rect", node.rect)
      .optional_member("visible", node.visible)
      .end_object();
}

void write_json(json::Writer& writer, AmbientEvidence evidence) {
  writer.value(kAmbientEvidence.name(evidence));
}

void write_json(json::Writer& writer, const AmbientSignature& signature) {
  writer.begin_object()
      .member("signature", signature.signature)
      .member("count", signature.count)
      .member("decisions", signature.decisions)
      .optional_member("evidence", signature.evidence)
      .member("lastSeenDecisionId", signature.last_seen_decision_id)
      .end_object();
}

void write_json(json::Writer& writer, const ComparisonBaselineV1& baseline) {
  writer.begin_object()
      .member("version", baseline.version)
      .member("baselineId", baseline.baseline_id)
      .member("captureId", baseline.capture_id)
      .member("documentEpoch", baseline.document_epoch)
      .member("url", baseline.url)
      .member("nodes", baseline.nodes)
      .member("nodeCount", baseline.node_count)
      .member("coverage", baseline.coverage)
      .member("ambientSignatures", baseline.ambient_signatures)
      .member("complete", baseline.complete)
      .end_object();
}

}  // namespace galvertine::action_effects
