#include "retrieval/semantic_capture.h"

#include <algorithm>

#include "async/pool.h"
#include "base/text.h"
#include "browser_assets/page_scripts.h"
#include "logging/log.h"
#include "page_bridge/page_bridge.h"
#include "retrieval/embedded_scripts.h"

namespace galvertine::retrieval {
namespace {

constexpr std::size_t kMaxFrameErrorScalars = 512;
constexpr std::string_view kCaptureLogTarget = "galvertine_runtime::retrieval_capture";

const std::string& semantic_capture_script() {
  static const std::string script = browser_assets::with_container_symbol(js::kSemanticCapture);
  return script;
}

CaptureTask<SemanticFrameCapture> capture_frame(const RetrievalPageBridge& bridge,
                                                const protocol::PageCaptureFrame& frame) {
  auto answer = co_await bridge.call_lifecycle_aware(frame.frame.id, semantic_capture_script(),
                                                     json::Object{{"charGuard", kCharGuard}});
  if (!answer && frame.is_main) co_return fail(std::move(answer).error());
  if (!answer) {
    std::string error(base::cut_scalars(answer.error().text(), kMaxFrameErrorScalars));
    co_return SemanticFrameCapture{frame, fail(std::move(error))};
  }

  auto capture = co_await async::run_on_pool([value = *std::move(answer)] { return read_semantic_capture(value); });
  if (!capture) co_return fail(RetrievalCaptureError::invalid_response("semantic DOM capture"));
  co_return SemanticFrameCapture{frame, *std::move(capture)};
}

// The page's registry lacks the shadow roots that markup declared until the browser hands them over, as a scan has it
// do. A frame whose roots cannot be had is captured without them, and the log says so.
Task<> adopt_declared_shadow_roots(const RetrievalPageBridge& bridge) {
  const auto& scripts = browser_assets::page_script_bundle();
  const page_bridge::PageHandleBridge page(bridge.peer(), bridge.page(), nullptr);
  for (const protocol::PageCaptureFrame& frame : bridge.frames()) {
    const page_bridge::FrameHandleBridge framed(page, frame.frame, {});
    const page_bridge::PageBridge& document =
        frame.is_main ? static_cast<const page_bridge::PageBridge&>(page) : framed;
    const auto pending = co_await document.evaluate(scripts.declared_shadow_roots_script, nullptr);
    if (!pending || !json::View(*pending).is_true()) continue;
    if (const auto adopted = co_await document.adopt_shadow_roots(scripts.adopt_shadow_roots_script); !adopted) {
      logging::warn(kCaptureLogTarget, "shadow roots that markup declared could not be had",
                    {{"frame", frame.frame.id}, {"error", adopted.error().text()}});
    }
  }
}

}  // namespace

CaptureTask<SemanticPageCapture> capture_semantic_dom(const RetrievalPageBridge& bridge) {
  co_await adopt_declared_shadow_roots(bridge);
  SemanticPageCapture page{.url = bridge.url()};
  std::vector<protocol::PageCaptureFrame> frames(bridge.frames().begin(), bridge.frames().end());
  std::ranges::stable_partition(frames, &protocol::PageCaptureFrame::is_main);
  for (const protocol::PageCaptureFrame& frame : frames) {
    page.frames.push_back(CO_TRY(co_await capture_frame(bridge, frame)));
  }
  CO_TRY(co_await bridge.verify_page_capture_state());
  co_return page;
}

}  // namespace galvertine::retrieval
