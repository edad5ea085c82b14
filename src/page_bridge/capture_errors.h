// How a page capture fails. The texts reach the SDK's user, so their wording is contract.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "async/task.h"
#include "base/result.h"
#include "protocol/rpc_error.h"

namespace galvertine::page_bridge {

// What a failure says of the page, context or browser that it was about. Playwright has no error code for these, so
// its messages, which an SDK passes on, are all there is to go by beside the bridge's own codes.
enum class TargetLoss { None, Closed, Crashed };

// The codes count as written; Playwright's texts in any letter case, anywhere in the text.
TargetLoss target_loss_in(std::string_view failure_text);

// Whether the page is gone, closed or crashed, so that only a successor could still be captured.
inline bool says_page_is_gone(std::string_view failure_text) {
  return target_loss_in(failure_text) != TargetLoss::None;
}

// The failure of one operation on a page or frame.
class PageCaptureError {
 public:
  PageCaptureError(const protocol::RpcError& error) : text_(error.text()) {}
  PageCaptureError(const protocol::BridgeWireError& error) : text_(error.text()) {}
  // `label` is such as "Page.frames() result".
  static PageCaptureError unexpected_answer(std::string_view label);
  static PageCaptureError invalid_screenshot(std::string_view fault);
  static PageCaptureError settlement(std::string_view cause);

  const std::string& text() const { return text_; }

 private:
  explicit PageCaptureError(std::string text) : text_(std::move(text)) {}

  std::string text_;
};

template <class T>
using PageResult = Result<T, PageCaptureError>;
template <class T>
using PageTask = Task<PageResult<T>>;

// How far a rescan that the page asked for fell short.
struct RebuildCoverage {
  std::uint64_t requested = 0;
  std::uint64_t observed = 0;
  std::uint64_t unresolved = 0;
  bool deadline_reached = false;
  bool trusted_wheel = false;
};

// The failure of the scan of one document.
class RawCaptureError {
 public:
  RawCaptureError(const PageCaptureError& error);
  static RawCaptureError bootstrap(std::string_view reason);
  // `label` names the page script's answer, such as "page geometry".
  static RawCaptureError invalid_answer(std::string_view label);
  static RawCaptureError incomplete_rebuild(const RebuildCoverage& coverage);
  // The deadline came before the scan had looked at any part of the page.
  static RawCaptureError out_of_time();

  // Whether a bridge request failed because the document was replaced under it.
  bool is_navigation_race() const { return is_navigation_race_; }
  // Whether the scan had no time to see anything, which more time may mend.
  bool is_out_of_time() const { return is_out_of_time_; }
  const std::string& text() const { return text_; }

 private:
  explicit RawCaptureError(std::string text) : text_(std::move(text)) {}

  std::string text_;
  bool is_navigation_race_ = false;
  bool is_out_of_time_ = false;
};

// The failure to make one snapshot from the scans' answers.
class UnifiedCaptureError {
 public:
  // A snapshot's text failed its checks.
  static UnifiedCaptureError invalid_snapshot();
  // The scan's elements and its snapshot disagree.
  static UnifiedCaptureError inconsistent_scan();
  static UnifiedCaptureError over_budget(std::string_view reason);

  bool is_over_budget() const { return is_over_budget_; }
  const std::string& text() const { return text_; }

 private:
  explicit UnifiedCaptureError(std::string text) : text_(std::move(text)) {}

  std::string text_;
  bool is_over_budget_ = false;
};

// The failure of a whole capture.
class CaptureFailure {
 public:
  CaptureFailure(const RawCaptureError& error)
      : text_("raw perception capture failed: " + error.text()), is_out_of_time_(error.is_out_of_time()) {}
  CaptureFailure(const UnifiedCaptureError& error) : text_("unified perception capture failed: " + error.text()) {}

  const std::string& text() const { return text_; }
  bool is_out_of_time() const { return is_out_of_time_; }

 private:
  std::string text_;
  bool is_out_of_time_ = false;
};

}  // namespace galvertine::page_bridge
