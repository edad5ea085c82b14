// The requests and connections of one browser context that are in flight.
//
// A long-lived connection keeps a page from settling only until it is established. When the ledger is full, an
// established connection makes room; when there is none, the ledger has lost count for good.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "page_settle/activity/session_scope.h"

namespace galvertine::page_settle {

// Requests and WebSockets share one space of ids; WebTransport sessions have their own.
enum class LedgerChannel : std::uint8_t { Request, Transport };

struct LedgerKey {
  LedgerChannel channel = LedgerChannel::Request;
  std::string session;
  std::string id;

  auto operator<=>(const LedgerKey&) const = default;
};

enum class LedgerState : std::uint8_t {
  Pending,
  DocumentFetchPending,  // data that a script of the current main document asked for
  LongLivedPending,
  Established,
};

enum class LedgerAdmission : std::uint8_t {
  Stored,
  EstablishedEntryDropped,  // an older one to make room, or else the new one itself
  Saturated,                // a pending entry was refused
};

class NetworkLedger {
 public:
  LedgerAdmission upsert(LedgerKey key, LedgerState state);

  // Does nothing for a key that the ledger does not hold.
  void establish(const LedgerKey& key);
  bool awaits_establishment(const LedgerKey& key) const;

  void remove(const LedgerKey& key);

  // Answers how many of the forgotten entries were pending.
  std::size_t forget(const SessionScope& sessions);
  void forget_all_but_document_fetches(const SessionScope& sessions);

  // A refused entry may never have finished, so saturation counts as one.
  std::size_t pending_count() const { return pending_.size() + (saturated_ ? 1 : 0); }
  std::size_t size() const { return pending_.size() + established_.size(); }

 private:
  std::map<LedgerKey, LedgerState> pending_;
  std::set<LedgerKey> established_;
  bool saturated_ = false;
};

}  // namespace galvertine::page_settle
