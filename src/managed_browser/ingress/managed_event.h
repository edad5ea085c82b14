// What is left of a CDP event after ingress: only what the runtime consumes, with every identifier 1 to 512 bytes long.
// Nothing behind ingress sees a raw event, so nothing there checks these again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/value.h"
#include "managed_browser/ingress/cdp_error_class.h"

namespace galvertine::managed_browser {

// The ids of the nested sessions that lead from a flat session down to a frame or worker, outermost first. It is empty
// for the flat session itself.
using SessionPath = std::vector<std::string>;

struct AttachedTargetRecord {
  std::string session_id;
  std::string target_id;
  std::string type;
  std::optional<std::string> browser_context_id;
  bool waiting_for_debugger = false;
  // Another page opened it but kept no link to it, as `target=_blank` does.
  bool severed_from_opener = false;

  bool operator==(const AttachedTargetRecord&) const = default;
};

struct DetachedTarget {
  std::string session_id;

  bool operator==(const DetachedTarget&) const = default;
};

// A nested session's answer to a command. A result is not kept.
struct ChildResponse {
  std::uint64_t command_id = 0;
  std::optional<CdpErrorClass> error = {};

  bool operator==(const ChildResponse&) const = default;
};

struct SettlementEvent {
  std::string method;
  json::Object params;

  bool operator==(const SettlementEvent&) const = default;
};

struct ManagedEvent {
  using Body = std::variant<AttachedTargetRecord, DetachedTarget, ChildResponse, SettlementEvent>;

  // The session that spoke, seen from the subscribed one: one id for each "Target.receivedMessageFromTarget" unwrapped.
  SessionPath path;
  Body body;

  bool operator==(const ManagedEvent&) const = default;
};

}  // namespace galvertine::managed_browser
