/*
 * Keeps pending and established entries in two containers, with a key in at most one of them.
 * Every insertion through upsert first removes the key, then makes room if the two together are at
 * the cap.
 */
#include "page_settle/activity/network_ledger.h"

#include <utility>

namespace galvertine::page_settle {

LedgerAdmission NetworkLedger::upsert(LedgerKey key, LedgerState state) {
  // Removed before the size is checked, so that updating a held key in a full ledger evicts
  // nothing.
  remove(key);
  auto admission = LedgerAdmission::Stored;
  if (size() >= kMaxTableEntries) {
    admission = LedgerAdmission::EstablishedEntryDropped;
    if (established_.empty()) {
      if (state == LedgerState::Established) return admission;
      saturated_ = true;
      return LedgerAdmission::Saturated;
    }
    // The set is ordered by channel, session and id, so this drops the smallest key, not the
    // oldest connection.
    established_.erase(established_.begin());
  }
  if (state == LedgerState::Established) {
    established_.insert(std::move(key));
  } else {
    pending_.emplace(std::move(key), state);
  }
  return admission;
}

void NetworkLedger::establish(const LedgerKey& key) {
  if (pending_.erase(key) != 0) established_.insert(key);
}

bool NetworkLedger::awaits_establishment(const LedgerKey& key) const {
  const auto entry = pending_.find(key);
  return entry != pending_.end() && entry->second == LedgerState::LongLivedPending;
}

void NetworkLedger::remove(const LedgerKey& key) {
  pending_.erase(key);
  established_.erase(key);
}

std::size_t NetworkLedger::forget(const SessionScope& sessions) {
  sessions.erase_from(established_);
  return sessions.erase_from(pending_);
}

void NetworkLedger::forget_all_but_document_fetches(const SessionScope& sessions) {
  sessions.erase_from(established_);
  std::erase_if(pending_, [&](const auto& entry) {
    return sessions.contains(entry.first.session) && entry.second != LedgerState::DocumentFetchPending;
  });
}

}  // namespace galvertine::page_settle
