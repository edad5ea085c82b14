// The observer's own CDP session on the page, through which all its commands travel. Destroying it releases the SDK's
// objects in the background.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "async/timer.h"
#include "base/time.h"
#include "protocol/bridge.h"

namespace galvertine::action_observation {

// The time limits of reading one fact, and of reading the whole page.
inline constexpr base::Duration kReadTimeout = 1500ms;
inline constexpr base::Duration kCaptureTimeout = 4s;

// Only ever logged: what the observer cannot read, it reports as absent.
class ObservationError {
 public:
  ObservationError(const protocol::RpcError& error);
  static ObservationError protocol_error(std::string_view text);

  const std::string& text() const { return text_; }

 private:
  explicit ObservationError(std::string text) : text_(std::move(text)) {}

  std::string text_;
};

template <class T>
using ObservationResult = Result<T, ObservationError>;

class ShadowCdpSession {
 public:
  ShadowCdpSession(ShadowCdpSession&& other) noexcept;
  ShadowCdpSession& operator=(ShadowCdpSession&& other) noexcept;
  // Releases the CDP session and the browser context in the background, giving up after 2 s.
  ~ShadowCdpSession();

  // Enables the DOM, Accessibility and CSS domains. It has no time limit of its own.
  static Task<ObservationResult<ShadowCdpSession>> open(protocol::RpcPeer& peer, const protocol::BridgeReference& page);

  protocol::RpcPeer& peer() const { return *peer_; }
  const protocol::BridgeReference& reference() const { return session_; }

  // Tries once more when the document was replaced or the frame detached under the first attempt. The answer is read as
  // `expected` says.
  Task<ObservationResult<json::Value>> send_shadow_cdp(std::string_view method, json::Object params = {},
                                                       protocol::ExpectedAnswer expected = {});

  // The command's result, or null when it fails.
  Task<json::Value> read(std::string_view method, json::Object params = {});

  // The outcome of `reading`, or nothing when it takes too long.
  template <class T>
  Task<std::optional<T>> within(base::Duration timeout, Task<T> reading) {
    auto outcome = co_await async::with_timeout(timeout, std::move(reading));
    if (!outcome) note_failed_read();
    co_return std::move(outcome);
  }

  // For a reading that may itself come to nothing.
  template <class T>
  Task<std::optional<T>> probe(Task<std::optional<T>> reading) {
    co_return (co_await within(kReadTimeout, std::move(reading))).value_or(std::nullopt);
  }

  // The failures of read() and the time-outs of within() count by themselves.
  void note_failed_read() { ++failed_reads_; }
  std::uint64_t failed_reads() const { return failed_reads_; }

 private:
  ShadowCdpSession(protocol::RpcPeer& peer, protocol::BridgeReference page, protocol::OwnedReference context);
  void release_in_background();

  std::shared_ptr<protocol::RpcPeer> peer_;
  protocol::BridgeReference page_;
  // In the order they were obtained. The page belongs to the operation.
  std::vector<protocol::BridgeReference> owned_;
  protocol::BridgeReference session_;
  std::uint64_t failed_reads_ = 0;
};

// The params of "DOM.getDocument" for the whole tree, shadow roots and frames included.
inline json::Object whole_document() {
  return {{"depth", -1}, {"pierce", true}};
}

// Chrome refuses to answer for a whole tree whose JSON nests deeper than its serializer allows (300 levels, two for
// each element level). These params stay well within that on any page.
inline json::Object bounded_document() {
  return {{"depth", 100}, {"pierce", true}};
}

}  // namespace galvertine::action_observation
