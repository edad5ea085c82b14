#include "action_observation/shadow/page_capture.h"

#include "action_observation/dom/document_reading.h"
#include "action_observation/log_target.h"
#include "async/combine.h"
#include "async/pool.h"
#include "base/memory.h"
#include "base/time.h"
#include "json/events.h"
#include "logging/log.h"
#include "page_settle/digest/accessibility_reading.h"
#include "page_settle/digest/snapshot_reading.h"

namespace galvertine::action_observation {
namespace {

constexpr std::string_view kCaptureCommand = "DOMSnapshot.captureSnapshot";

json::Object capture_params() {
  return {{"computedStyles", json::array_of(kSnapshotStyles)}, {"includeDOMRects", true}};
}

// The snapshot is read as the frame reader parses it, its columns on the pool, and built whole only where it could
// not be.
struct SnapshotAnswer {
  std::shared_ptr<page_settle::SnapshotReading> reading =
      std::make_shared<page_settle::SnapshotReading>(kSnapshotParts);
  json::Value built;
};

Task<std::shared_ptr<const PageSnapshot>> decode(SnapshotAnswer answer) {
  return async::run_on_pool([answer = std::move(answer)]() mutable {
    if (!answer.reading->is_complete()) json::read_value(answer.built, *answer.reading);
    auto snapshot = std::make_shared<const PageSnapshot>(*answer.reading);
    // The reading takes twice the rows, and the accessibility tree that comes next has pages of its own: the reading
    // is freed here, with what the allocator would keep of it, so that the tree's text is not held on top of that.
    answer.reading.reset();
    answer.built = json::Value();
    base::return_free_memory();
    return snapshot;
  });
}

Task<ObservationResult<json::Value>> request_snapshot(ShadowCdpSession& session,
                                                      std::shared_ptr<page_settle::SnapshotReading> reading) {
  return session.send_shadow_cdp(kCaptureCommand, capture_params(), protocol::ExpectedAnswer(std::move(reading)));
}

// False, and logged under the capture's name, when a command of the capture failed or ran late.
bool has_answered(ShadowCdpSession& session, std::string_view name,
                  const std::optional<ObservationResult<json::Value>>& answer) {
  if (!answer) {
    logging::debug(kLogTarget, fmt::format("shadow {} capture timed out", name));
    return false;
  }
  if (!*answer) {
    session.note_failed_read();
    logging::debug(kLogTarget, fmt::format("shadow {} capture failed", name), {{"error", answer->error()}});
    return false;
  }
  return true;
}

}  // namespace

// The accessibility tree is not kept. Asking brings it up to date for the reads of single targets. The snapshot is
// taken apart on the pool while the tree is on its way, so that the two large answers are not held at once; the time
// limit is the two commands'.
Task<std::shared_ptr<const PageSnapshot>> capture_shadow_snapshot(ShadowCdpSession& session, std::string_view name) {
  const base::Instant deadline = base::from_now(kCaptureTimeout);
  SnapshotAnswer answer;
  auto snapshot = co_await session.within(kCaptureTimeout, request_snapshot(session, answer.reading));
  if (!has_answered(session, name, snapshot)) co_return nullptr;
  answer.built = **std::move(snapshot);
  auto tree =
      session.within(base::remaining_until(deadline),
                     session.send_shadow_cdp("Accessibility.getFullAXTree", {},
                                             protocol::ExpectedAnswer(std::make_shared<page_settle::AxTreeCheck>())));
  auto [decoded, tree_answer] = co_await async::join(decode(std::move(answer)), std::move(tree));
  if (!has_answered(session, name, tree_answer)) co_return nullptr;
  co_return std::move(decoded);
}

Task<std::shared_ptr<const PageSnapshot>> capture_action_snapshot(ShadowCdpSession& session) {
  SnapshotAnswer answer;
  auto snapshot = co_await session.within(kCaptureTimeout, request_snapshot(session, answer.reading));
  if (!snapshot) co_return nullptr;
  if (!*snapshot) {
    session.note_failed_read();
    co_return nullptr;
  }
  answer.built = **std::move(snapshot);
  const bool is_null = answer.reading->is_complete() ? answer.reading->shape.kind == page_settle::CellKind::Null
                                                     : answer.built.is_null();
  if (is_null) co_return nullptr;
  co_return co_await decode(std::move(answer));
}

// The answer is read node by node as it arrives, and is never built whole beside the mirror.
Task<DomMirror> seed_mirror(ShadowCdpSession& session) {
  auto reading = std::make_shared<DocumentReading>();
  auto answer = co_await session.within(
      kCaptureTimeout, session.send_shadow_cdp("DOM.getDocument", whole_document(), protocol::ExpectedAnswer(reading)));
  if (answer && !*answer) session.note_failed_read();
  if (!answer || !*answer || (reading->is_complete() ? reading->is_null() : (*answer)->is_null())) {
    logging::debug(kLogTarget, "change-log getDocument seed failed");
    co_return DomMirror();
  }
  co_return co_await async::run_on_pool([reading = std::move(reading), built = **std::move(answer)]() mutable {
    if (!reading->is_complete()) json::read_value(built, *reading);
    built = json::Value();
    DomMirror mirror(*reading);
    // The reading is freed before the batch goes on, with the memory that the allocator would keep of it: the page's
    // pictures and its final capture would otherwise be read on top of it.
    reading.reset();
    base::return_free_memory();
    return mirror;
  });
}

}  // namespace galvertine::action_observation
