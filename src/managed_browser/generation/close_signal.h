// Fails a generation closed: marks it, closes its Chrome, and lets others wait for that. It also tells of a Chrome that
// went away by itself, and tells that apart from the end of a Chrome that the runtime closed. Orderly retirement only
// says that it closes Chrome. It is shared through a std::shared_ptr.
#pragma once

#include <memory>
#include <utility>

#include "async/flag.h"
#include "async/task.h"
#include "protocol/bridge_value.h"
#include "protocol/rpc_peer.h"

namespace galvertine::managed_browser {

class GenerationCloseSignal : public std::enable_shared_from_this<GenerationCloseSignal> {
 public:
  GenerationCloseSignal(protocol::RpcPeer& peer, protocol::BridgeReference browser_session)
      : peer_(peer), browser_session_(std::move(browser_session)) {}

  // A generation that has failed is closed within a second.
  bool has_failed() const { return failed_; }
  bool is_closed() const { return closed_.is_set(); }
  Task<> wait_generation_closed() const { return closed_.wait(); }

  // For event intake, which must not wait. However often it is called, Chrome is asked to close once.
  void fail_closed_browser();

  // Counts as closed from the start, without waiting for Chrome's answer.
  Task<> close_managed_browser();

  // Orderly retirement is closing Chrome: its end is no loss, and nothing more is sent to it.
  void note_retirement_close() { close_started_ = true; }

  // Chrome has gone: it was killed, it crashed, its user closed it, or the runtime did. The generation counts as failed
  // and closed at once, and nothing is sent to it.
  void note_browser_gone();
  Task<> wait_browser_gone() const { return gone_.wait(); }

 private:
  static Task<> close_browser_task(std::shared_ptr<GenerationCloseSignal> self);
  Task<> send_browser_close() const;

  protocol::RpcPeer& peer_;
  protocol::BridgeReference browser_session_;
  bool failed_ = false;
  bool close_started_ = false;
  async::Flag closed_;
  async::Flag gone_;
};

}  // namespace galvertine::managed_browser
