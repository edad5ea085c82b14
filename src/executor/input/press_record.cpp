#include "executor/input/press_record.h"

#include <fmt/format.h>

#include "browser_assets/page_scripts.h"
#include "executor/embedded_scripts.h"
#include "json/record.h"

namespace galvertine::executor {
namespace {

using json::field;

constexpr auto kSeenTarget = json::lenient_record<SeenTarget>(
    "SeenTarget", field("found", &SeenTarget::found), field("row", &SeenTarget::row),
    field("unreadable", &SeenTarget::unreadable), json::defaulted("destination", &SeenTarget::destination));

constexpr auto kMissedArrival = json::lenient_record<MissedArrival>(
    "MissedArrival", field("missed", &MissedArrival::missed), field("withheld", &MissedArrival::withheld, kSeenTarget));

json::Value identity_input(const std::optional<TargetIdentity>& identity) {
  return identity ? json::Value(identity->check) : json::Value();
}

json::Object arm_input(const ExecutionContext& context, const PressHold& hold) {
  json::Object input = {{"identity", identity_input(hold.identity)}};
  if (hold.destination && hold.destination_identity) {
    input.emplace("destination", json::Object{{"element", protocol::encode_bridge_reference(*hold.destination)},
                                              {"identity", identity_input(hold.destination_identity)}});
  }
  if (hold.keeps_stray_press) input.emplace("keepsStrayPress", true);
  return with_container_symbol(context, std::move(input));
}

}  // namespace

ExecutorTask<> arm_press_record(ExecutionContext& context, const BridgeReference& element, const PressHold& hold) {
  static const std::string script = browser_assets::with_container_symbol(js::kArmClickArrival);
  const std::optional<SeenTarget> changed = CO_TRY(co_await read_script<std::optional<SeenTarget>>(
      context, element, script, {arm_input(context, hold)}, kSeenTarget));
  if (changed) co_return fail(changed_at_press(hold, *changed));
  co_return {};
}

ExecutorError changed_at_press(const PressHold& hold, const SeenTarget& seen) {
  const TargetIdentity& identity = seen.destination ? *hold.destination_identity : *hold.identity;
  if (seen.unreadable) {
    return ExecutorError::message(
        fmt::format("could not confirm the {} \"{}\" at the press: {}", seen.destination ? "drop target" : "target",
                    identity.label, *seen.unreadable),
        ExecutorError::Cause::ClickMissed);
  }
  const ExecutorError changed = target_changed(
      identity, seen.destination ? ChangeSeen::AtPressOnDropTarget : ChangeSeen::AtPress, seen.found, seen.row);
  return ExecutorError::message(changed.text(), ExecutorError::Cause::ClickMissed);
}

ExecutorTask<std::optional<MissedArrival>> read_missed_arrival(ExecutionContext& context,
                                                               const BridgeReference& element, std::string_view script,
                                                               json::Object input) {
  return read_script<std::optional<MissedArrival>>(context, element, script, {std::move(input)}, kMissedArrival);
}

}  // namespace galvertine::executor
