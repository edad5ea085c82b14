/*
 * Holds the state changes behind failing closed. The flags tell whether a close was begun and
 * whether the generation counts as failed; closed_ and gone_ release those who wait.
 */
#include "managed_browser/generation/close_signal.h"

#include "async/spawn.h"
#include "managed_browser/best_effort.h"
#include "managed_browser/log_target.h"
#include "protocol/bridge.h"

namespace galvertine::managed_browser {

void GenerationCloseSignal::fail_closed_browser() {
  failed_ = true;
  // The exchange sets the flag before the task is spawned, so a second call finds it true. The
  // detached task holds a shared pointer, which keeps this object alive until it ends.
  if (!std::exchange(close_started_, true)) async::spawn_detached(close_browser_task(shared_from_this()));
}

Task<> GenerationCloseSignal::close_managed_browser() {
  logging::error(kLogTarget, "fail-closed: retiring the whole browser generation");
  failed_ = true;
  closed_.set();
  co_await send_browser_close();
}

void GenerationCloseSignal::note_browser_gone() {
  // A repeated report changes nothing and logs nothing.
  if (gone_.is_set()) return;
  if (close_started_) {
    logging::debug(kLogTarget, "managed browser closed by the runtime");
  } else {
    logging::warn(kLogTarget, "managed browser went away; its sessions fail until they are closed");
  }
  failed_ = true;
  close_started_ = true;
  closed_.set();
  gone_.set();
}

Task<> GenerationCloseSignal::close_browser_task(std::shared_ptr<GenerationCloseSignal> self) {
  co_await self->send_browser_close();
  self->closed_.set();
}

Task<> GenerationCloseSignal::send_browser_close() const {
  return best_effort(protocol::cdp_send(peer_, browser_session_, "Browser.close"));
}

}  // namespace galvertine::managed_browser
