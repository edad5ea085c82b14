#include "actions/execution_target.h"

#include "json/record.h"

namespace galvertine::actions {
namespace {

using json::alternative;
using json::field;
using json::strict_record;

constexpr auto kPoint =
    strict_record<ExecutionPoint>("ExecutionPoint", field("x", &ExecutionPoint::x), field("y", &ExecutionPoint::y));

// clang-format off
constexpr auto kContainerScroll = strict_record<ContainerScrollRecipe>("ContainerScrollRecipe",
    field("selector", &ContainerScrollRecipe::selector),
    field("top",      &ContainerScrollRecipe::top),
    field("left",     &ContainerScrollRecipe::left));

constexpr auto kLocatorStep = json::tagged_union<LocatorStep>("LocatorStep", "op",
    alternative("locator",      strict_record<Locator>("Locator", field("selector", &Locator::selector))),
    alternative("frameLocator", strict_record<FrameLocator>("FrameLocator", field("selector", &FrameLocator::selector))),
    alternative("first",        json::lenient_record<First>("First")));

constexpr auto kTarget = strict_record<ExecutionTarget>("ExecutionTarget",
    field("label",                    &ExecutionTarget::label),
    field("inputLabel",               &ExecutionTarget::input_label),
    field("tag",                      &ExecutionTarget::tag),
    field("selector",                 &ExecutionTarget::selector),
    field("locatorSteps",             &ExecutionTarget::locator_steps, kLocatorStep),
    field("fallbackDomPath",          &ExecutionTarget::fallback_dom_path),
    field("inShadowRoot",             &ExecutionTarget::in_shadow_root),
    field("insideFrame",              &ExecutionTarget::inside_frame),
    field("x",                        &ExecutionTarget::x),
    field("y",                        &ExecutionTarget::y),
    field("verifiedHitOffset",        &ExecutionTarget::verified_hit_offset, kPoint),
    field("discoveryScroll",          &ExecutionTarget::discovery_scroll, kPoint),
    field("discoveryContainerScroll", &ExecutionTarget::discovery_container_scroll, kContainerScroll));
// clang-format on

}  // namespace

json::ReadResult<ExecutionPoint> read_execution_point(const json::Value& value) {
  return kPoint(value);
}

json::ReadResult<ExecutionTarget> read_execution_target(const json::Value& value) {
  return kTarget(value);
}

}  // namespace galvertine::actions
