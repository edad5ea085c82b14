#include "executor/input/pointer_approach.h"

#include "executor/embedded_scripts.h"
#include "executor/page/element_box.h"

namespace galvertine::executor {
namespace {

constexpr int kMaxAttempts = 3;
constexpr int kFramesBeforeReading = 2;
constexpr double kTolerancePx = 1;

ExecutorTask<BoundingBox> box_after_frames(ExecutionContext& context, const BridgeReference& element,
                                           ElementDocument& document) {
  const bool connected = CO_TRY(co_await read_script<bool>(context, element, js::kConnectedAfterFrames,
                                                           {json::Object{{"frames", kFramesBeforeReading}}}));
  if (!connected) co_return fail(ExecutorError::message("action target detached during pointer approach"));
  const std::optional<BoundingBox> box = CO_TRY(co_await read_bounding_box(context, element, document));
  if (!box) co_return fail(ExecutorError::message("action target lost its bounding box during pointer approach"));
  co_return *box;
}

bool kept_still(const BoundingBox& earlier, const BoundingBox& later) {
  return axis_distance(earlier.origin(), later.origin()) <= kTolerancePx &&
         axis_distance(earlier.size(), later.size()) <= kTolerancePx;
}

}  // namespace

ExecutorTask<PointerRest> approach_pointer_target(ExecutionContext& context, Mouse& mouse,
                                                  const BridgeReference& element, ElementDocument& document,
                                                  BoundingBox box, Anchor anchor) {
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    CO_TRY(co_await mouse.move_jittered(anchor.on(box), kWideCurvePx));
    const BoundingBox earlier = CO_TRY(co_await box_after_frames(context, element, document));
    box = CO_TRY(co_await box_after_frames(context, element, document));
    if (kept_still(earlier, box) && length(anchor.on(box) - context.pointer_position) <= kTolerancePx) {
      co_return PointerRest{.box = box, .pointer = anchor.on(box)};
    }
  }
  co_return fail(ExecutorError::message("action target geometry did not stabilize during pointer approach"));
}

}  // namespace galvertine::executor
