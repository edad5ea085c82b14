// Which browser context owns each attached target and frame, so that a trace event that names a frame can be routed.
//
// The registry never guesses. An id that was offered with two owners stays conflicted, and so without an owner, for
// good; a bound that is reached stops all further recording. `failures` tells captures of either.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "trace_broker/trace_failure.h"

namespace galvertine::trace_broker {

inline constexpr std::size_t kMaxOwnedSessions = 4'096;
inline constexpr std::size_t kMaxOwnedTargets = 4'096;
inline constexpr std::size_t kMaxOwnedFrames = 16'384;

enum class OwnedKind { Target, Frame };

enum class OwnershipAnswer { Recorded, Conflict, Saturated, InvalidId };

class TraceOwnershipRegistry {
 public:
  // `session` is attached to `target`, which belongs to the context `owner`.
  OwnershipAnswer record_target(const std::string& session, const std::string& target, const std::string& owner);
  // `session` reported `frame`, which belongs to the context `owner`.
  OwnershipAnswer record_frame(const std::string& session, const std::string& frame, const std::string& owner);
  // Records an owner that no session's release takes away again: for the copy that a capture keeps.
  OwnershipAnswer insert_trace_owner(OwnedKind kind, const std::string& id, const std::string& owner);

  // Forgets the session, its frames, and its target unless another session is attached to that.
  void release_owner_session(const std::string& session);
  void release_owner_frame(const std::string& frame);
  // Forgets all that the context `owner` owns.
  void release_context(const std::string& owner);

  // The owner of a frame or target, unless it is unknown or in doubt. The view lasts until the registry changes.
  std::optional<std::string_view> resolve_trace_owner(const std::string& id) const;

  // The codes of any capture that is judged against this registry.
  TraceFailureSet failures() const;

 private:
  using IdMap = std::unordered_map<std::string, std::string>;
  using IdSet = std::unordered_set<std::string>;

  // An id is in at most one of the two tables, and counts towards `capacity` in either.
  struct OwnerTable {
    std::size_t capacity;
    IdMap owners;
    IdSet conflicted;

    bool is_owned_by(const std::string& id, const std::string& owner) const;
    bool is_owned_by_other(const std::string& id, const std::string& owner) const;
  };

  template <typename... Ids>
  std::optional<OwnershipAnswer> refusal(const Ids&... ids);
  OwnershipAnswer claim(OwnerTable& table, const std::string& id, const std::string& owner);
  OwnershipAnswer attach_session(const std::string& session, const std::string& target, const std::string& owner);
  OwnershipAnswer switch_target(const std::string& session, const std::string& target, const std::string& owner);
  void mark_conflicted(OwnerTable& table, const std::string& id);
  void disown(OwnerTable& table, const std::string& id);
  void release_owner_target(const std::string& target);
  void unbind_frame(const std::string& frame);

  OwnerTable targets_{.capacity = kMaxOwnedTargets};
  OwnerTable frames_{.capacity = kMaxOwnedFrames};
  // A main frame has the id of its target. These are the ids whose two owners differ.
  IdSet mismatches_;

  IdMap session_targets_;
  IdMap frame_sessions_;
  std::unordered_map<std::string, IdSet> session_frames_;
  IdSet refused_sessions_;

  bool saw_invalid_id_ = false;
  bool saturated_ = false;
};

}  // namespace galvertine::trace_broker
