/*
 * Keeps two owner tables, for targets and for frames, and the session links that decide when an
 * entry may be forgotten. Recording first passes a common refusal check and then goes through
 * claim, which alone adds owners and detects disagreement within a table or between the two.
 * Releases walk the session links and drop owners, but leave conflicted ids in place. Lookups
 * answer only for ids that no part of this state puts in doubt, and failures condenses the same
 * state into codes.
 */
#include "trace_broker/ledger/ownership_registry.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "trace_broker/trace_batch.h"

namespace galvertine::trace_broker {
namespace {

// Copies, so that the caller may change the map while it walks them.
template <typename Map, typename Predicate>
std::vector<std::string> keys_where(const Map& map, Predicate matches_value) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map) {
    if (matches_value(value)) keys.push_back(key);
  }
  return keys;
}

}  // namespace

bool TraceOwnershipRegistry::OwnerTable::is_owned_by(const std::string& id, const std::string& owner) const {
  const auto entry = owners.find(id);
  return entry != owners.end() && entry->second == owner;
}

bool TraceOwnershipRegistry::OwnerTable::is_owned_by_other(const std::string& id, const std::string& owner) const {
  const auto entry = owners.find(id);
  return entry != owners.end() && entry->second != owner;
}

template <typename... Ids>
std::optional<OwnershipAnswer> TraceOwnershipRegistry::refusal(const Ids&... ids) {
  // Validity is judged before saturation, so a bad id is noted even when the registry no longer
  // records anything.
  if (!(is_valid_id(ids) && ...)) {
    saw_invalid_id_ = true;
    return OwnershipAnswer::InvalidId;
  }
  // No method resets this flag: releasing entries makes room in the tables but does not resume
  // recording.
  if (saturated_) return OwnershipAnswer::Saturated;
  return std::nullopt;
}

OwnershipAnswer TraceOwnershipRegistry::record_target(const std::string& session, const std::string& target,
                                                      const std::string& owner) {
  if (const auto refused = refusal(session, target, owner)) return *refused;
  // Once refused, a session can attach again only after release_owner_session has forgotten it.
  if (refused_sessions_.contains(session)) return OwnershipAnswer::Conflict;

  const auto attached = session_targets_.find(session);
  if (attached == session_targets_.end()) return attach_session(session, target, owner);
  if (attached->second != target) return switch_target(session, target, owner);
  // Repeating a known attachment is harmless with the same owner, while a different owner turns
  // the target conflicted.
  return claim(targets_, target, owner);
}

OwnershipAnswer TraceOwnershipRegistry::record_frame(const std::string& session, const std::string& frame,
                                                     const std::string& owner) {
  if (const auto refused = refusal(session, frame, owner)) return *refused;

  const OwnershipAnswer answer = claim(frames_, frame, owner);
  // Asks the table rather than the answer, because a frame whose owner differs from that of the
  // target with the same id answers Conflict and yet stays in frames_. It still needs its session
  // link to be released later.
  if (frames_.is_owned_by(frame, owner)) {
    // A frame follows its latest reporter: if session 1 and then session 2 report it, releasing
    // session 1 leaves it alone.
    unbind_frame(frame);
    frame_sessions_.emplace(frame, session);
    session_frames_[session].insert(frame);
  }
  return answer;
}

OwnershipAnswer TraceOwnershipRegistry::insert_trace_owner(OwnedKind kind, const std::string& id,
                                                           const std::string& owner) {
  if (const auto refused = refusal(id, owner)) return *refused;
  return claim(kind == OwnedKind::Target ? targets_ : frames_, id, owner);
}

void TraceOwnershipRegistry::release_owner_session(const std::string& session) {
  // The session is taken out of the map first; otherwise release_owner_target would still find it
  // attached and keep the target.
  if (const auto attached = session_targets_.extract(session)) release_owner_target(attached.mapped());
  refused_sessions_.erase(session);
  // The whole set is extracted, so the frames' links are erased directly. unbind_frame would look
  // the session up again, and its at() would throw.
  if (const auto reported = session_frames_.extract(session)) {
    for (const std::string& frame : reported.mapped()) {
      frame_sessions_.erase(frame);
      disown(frames_, frame);
    }
  }
}

void TraceOwnershipRegistry::release_owner_frame(const std::string& frame) {
  unbind_frame(frame);
  disown(frames_, frame);
}

void TraceOwnershipRegistry::release_context(const std::string& owner) {
  const auto is_owned_target = [&](const std::string& target) { return targets_.is_owned_by(target, owner); };
  const auto is_owner = [&](const std::string& candidate) { return candidate == owner; };
  // Sessions are found through the owners of their targets, so they must go before those targets
  // are disowned. The last loop catches targets without a session, such as those from
  // insert_trace_owner.
  for (const std::string& session : keys_where(session_targets_, is_owned_target)) release_owner_session(session);
  for (const std::string& frame : keys_where(frames_.owners, is_owner)) release_owner_frame(frame);
  for (const std::string& target : keys_where(targets_.owners, is_owner)) disown(targets_, target);
}

std::optional<std::string_view> TraceOwnershipRegistry::resolve_trace_owner(const std::string& id) const {
  // Doubt in either table hides the id in both. Past this check, an id found in both tables has
  // the same owner in each, so the search order does not affect the answer.
  if (frames_.conflicted.contains(id) || targets_.conflicted.contains(id) || mismatches_.contains(id)) {
    return std::nullopt;
  }
  for (const OwnerTable* table : {&frames_, &targets_}) {
    if (const auto entry = table->owners.find(id); entry != table->owners.end()) return entry->second;
  }
  return std::nullopt;
}

TraceFailureSet TraceOwnershipRegistry::failures() const {
  TraceFailureSet failures;
  if (saturated_) failures.insert(TraceFailure::ProjectionOverflow);
  // Invalid and conflicted ids keep this code raised for good, whereas refused sessions and
  // mismatches can be cleared by releases.
  if (saw_invalid_id_ || !targets_.conflicted.empty() || !frames_.conflicted.empty() || !refused_sessions_.empty() ||
      !mismatches_.empty()) {
    failures.insert(TraceFailure::MalformedEvent);
  }
  return failures;
}

OwnershipAnswer TraceOwnershipRegistry::claim(OwnerTable& table, const std::string& id, const std::string& owner) {
  if (table.conflicted.contains(id) || table.is_owned_by_other(id, owner)) {
    mark_conflicted(table, id);
    return OwnershipAnswer::Conflict;
  }
  // Only a new id needs room, so a known one can still be confirmed when the table is full.
  // Conflicted ids go on using up capacity.
  if (!table.owners.contains(id) && table.owners.size() + table.conflicted.size() >= table.capacity) {
    saturated_ = true;
    return OwnershipAnswer::Saturated;
  }
  table.owners.emplace(id, owner);
  // This table now holds the given owner, so only the other one can disagree. Both entries stay:
  // if frame F belongs to A and target F to B, neither resolves, but once the target is disowned F
  // resolves to A.
  if (targets_.is_owned_by_other(id, owner) || frames_.is_owned_by_other(id, owner)) {
    mismatches_.insert(id);
    return OwnershipAnswer::Conflict;
  }
  return OwnershipAnswer::Recorded;
}

OwnershipAnswer TraceOwnershipRegistry::attach_session(const std::string& session, const std::string& target,
                                                       const std::string& owner) {
  if (session_targets_.size() >= kMaxOwnedSessions) {
    saturated_ = true;
    // The session cannot be stored, but the contradiction it brings is still recorded against the
    // target.
    if (targets_.is_owned_by_other(target, owner)) mark_conflicted(targets_, target);
    return OwnershipAnswer::Saturated;
  }
  if (targets_.conflicted.contains(target)) return OwnershipAnswer::Conflict;

  const OwnershipAnswer answer = claim(targets_, target, owner);
  // The link is kept even on a conflict, so that a later switch or release of the session finds
  // it. Without room for the target, the session stays unknown.
  if (answer != OwnershipAnswer::Saturated) session_targets_.emplace(session, target);
  return answer;
}

// A session may move on to another target only within its own context. Otherwise neither it nor what it vouched for
// is believed any longer.
OwnershipAnswer TraceOwnershipRegistry::switch_target(const std::string& session, const std::string& target,
                                                      const std::string& owner) {
  std::string& attached = session_targets_.at(session);
  const bool owns_previous = targets_.is_owned_by(attached, owner);
  const bool target_in_doubt = targets_.conflicted.contains(target) || targets_.is_owned_by_other(target, owner);
  if (owns_previous && !target_in_doubt) {
    // The exchange stores the new target before the release runs, so this session no longer counts
    // as attached to the old one.
    release_owner_target(std::exchange(attached, target));
    return claim(targets_, target, owner);
  }
  refused_sessions_.insert(session);
  // Suppose the session is on T1, owned by A. A move to T2 for context B puts only T1 in conflict,
  // while a move for A to a T2 that B owns puts both in conflict.
  mark_conflicted(targets_, attached);
  if (owns_previous) mark_conflicted(targets_, target);
  return OwnershipAnswer::Conflict;
}

void TraceOwnershipRegistry::mark_conflicted(OwnerTable& table, const std::string& id) {
  // An owned id moves from one set to the other, so the number counted towards capacity stays the
  // same.
  table.conflicted.insert(id);
  disown(table, id);
}

void TraceOwnershipRegistry::disown(OwnerTable& table, const std::string& id) {
  table.owners.erase(id);
  // A mismatch needs an owner in both tables, so it ends as soon as either entry goes.
  mismatches_.erase(id);
}

void TraceOwnershipRegistry::release_owner_target(const std::string& target) {
  const auto is_attached = [&](const auto& entry) { return entry.second == target; };
  if (std::ranges::none_of(session_targets_, is_attached)) disown(targets_, target);
}

void TraceOwnershipRegistry::unbind_frame(const std::string& frame) {
  const auto binding = frame_sessions_.extract(frame);
  if (!binding) return;
  // The two maps mirror each other: each frame bound to a session is in that session's set, and
  // at() relies on it. A set that becomes empty is removed, so sessions without frames take no
  // space.
  IdSet& reported = session_frames_.at(binding.mapped());
  reported.erase(frame);
  if (reported.empty()) session_frames_.erase(binding.mapped());
}

}  // namespace galvertine::trace_broker
