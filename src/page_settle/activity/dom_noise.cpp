#include "page_settle/activity/dom_noise.h"

#include <algorithm>

#include "base/numbers.h"

namespace galvertine::page_settle {
namespace {

constexpr base::Duration kMaxBurstGap = 500ms;
constexpr std::uint32_t kNoisyBurstLength = 4;
constexpr std::uint64_t kTextNode = 3;
constexpr std::uint64_t kMaxNodeType = 255;

bool continues_burst(base::Instant last, base::Instant now) {
  return base::elapsed_since(last, now) <= kMaxBurstGap;
}

// A full table still updates the keys it holds.
template <class Value>
void store_if_room(std::map<NodeKey, Value>& table, const NodeKey& key, Value value) {
  if (table.size() < kMaxTableEntries || table.contains(key)) table.insert_or_assign(key, value);
}

}  // namespace

bool DomNoise::record_node_churn(const NodeKey& node, ChurnKind kind, base::Instant now) {
  ChurnKey key{node, kind};
  if (node_churn_.size() >= kMaxTableEntries && !node_churn_.contains(key)) {
    node_churn_.erase(churn_by_age_.extract(churn_by_age_.begin()).value().second);
  }
  ChurnRecord& record = node_churn_[key];
  churn_by_age_.erase({record.last, key});
  record.count = continues_burst(record.last, now) ? base::saturating_add(record.count, 1U) : 1;
  record.last = now;
  churn_by_age_.emplace(now, std::move(key));
  return record.count >= kNoisyBurstLength;
}

bool DomNoise::record_child_removed(const NodeKey& parent, std::uint64_t child_id, base::Instant now) {
  const auto child = node_types_.extract({parent.session, child_id});
  if (!child || child.mapped() != kTextNode) {
    text_removals_.erase(parent);
    return false;
  }
  store_if_room(text_removals_, parent, now);
  // Only the insertion that completes a replacement counts towards the burst.
  const auto burst = node_churn_.find({parent, ChurnKind::TextReplacement});
  return burst != node_churn_.end() && burst->second.count >= kNoisyBurstLength &&
         continues_burst(burst->second.last, now);
}

bool DomNoise::record_child_inserted(const NodeKey& parent, std::uint64_t child_id,
                                     std::optional<std::uint64_t> node_type, base::Instant now) {
  const auto removal = text_removals_.extract(parent);
  if (!node_type || *node_type > kMaxNodeType) return false;
  store_if_room(node_types_, {parent.session, child_id}, *node_type);
  const bool replaces_text = *node_type == kTextNode && removal && continues_burst(removal.mapped(), now);
  return replaces_text && record_node_churn(parent, ChurnKind::TextReplacement, now);
}

void DomNoise::forget(const SessionScope& sessions) {
  sessions.erase_from(node_churn_);
  std::erase_if(churn_by_age_, [&](const auto& entry) { return sessions.contains(entry.second.session); });
  sessions.erase_from(node_types_);
  sessions.erase_from(text_removals_);
}

void DomNoise::forget_all_churn() {
  node_churn_.clear();
  churn_by_age_.clear();
}

std::size_t DomNoise::largest_table_size() const {
  return std::max({node_churn_.size(), churn_by_age_.size(), node_types_.size(), text_removals_.size()});
}

}  // namespace galvertine::page_settle
