#include "agent/steps/live_page.h"

#include "agent/log_target.h"
#include "logging/log.h"
#include "protocol/page_state.h"

namespace galvertine::agent {
namespace {

constexpr auto kSuccessorWait = 2s;

}  // namespace

Task<bool> resolve_live_page(protocol::RpcPeer& peer, const protocol::BridgeReference& page) {
  const auto report = co_await protocol::request_page_resolve_live(peer, page, kSuccessorWait);
  if (!report) {
    logging::warn(kOperationsTarget, "page target closed during native capture; live-page re-resolution failed",
                  {{"resolve_error", report.error()}});
    co_return false;
  }
  if (report->outcome == protocol::PageLiveness::Active || report->outcome == protocol::PageLiveness::Rebound) {
    logging::warn(kOperationsTarget,
                  "page target closed during native capture; re-resolved the live page and retrying a fresh scan",
                  {{"outcome", display_name(report->outcome)}});
    co_return true;
  }
  const auto old_status = report->old_status ? std::optional(display_name(*report->old_status)) : std::nullopt;
  logging::warn(kOperationsTarget,
                "page target closed during native capture; live-page re-resolution could not recover",
                {{"outcome", display_name(report->outcome)},
                 {"old_status", old_status},
                 {"pages_total", report->pages_total},
                 {"pages_live", report->pages_live}});
  co_return false;
}

}  // namespace galvertine::agent
