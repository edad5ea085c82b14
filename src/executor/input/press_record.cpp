/*
 * Arms the record of where the next press lands and turns the page's answers about it into
 * executor errors. `arm_press_record` sends the identities in the hold to a script in the page,
 * and a target reported as changed ends the task with a ClickMissed error. `read_missed_arrival`
 * later fetches the judgement through the caller's script. Where that read fails, its text tells
 * whether the record went with its document or the click stays unconfirmed.
 */
#include "executor/input/press_record.h"

#include <vector>

#include <fmt/format.h>

#include "browser_assets/page_scripts.h"
#include "executor/embedded_scripts.h"
#include "json/record.h"
#include "protocol/rpc_error.h"

namespace galvertine::executor {
namespace {

using json::field;

constexpr auto kMissedArrival =
    json::lenient_record<MissedArrival>("MissedArrival", field("missed", &MissedArrival::missed),
                                        field("withheld", &MissedArrival::withheld, read_seen_target));

// With no identity the key is still sent, holding null.
json::Value identity_input(const std::optional<TargetIdentity>& identity) {
  return identity ? json::Value(identity->check) : json::Value();
}

json::Object arm_input(const ExecutionContext& context, const PressHold& hold) {
  json::Object input = {{"identity", identity_input(hold.identity)}};
  // A drop target goes to the script only together with its identity, the one that
  // `changed_at_press` dereferences when the page names the destination.
  if (hold.destination && hold.destination_identity) {
    input.emplace("destination", json::Object{{"element", protocol::encode_bridge_reference(*hold.destination)},
                                              {"identity", identity_input(hold.destination_identity)}});
  }
  if (hold.keeps_stray_press) input.emplace("keepsStrayPress", true);
  return with_container_symbol(context, std::move(input));
}

}  // namespace

ExecutorTask<> arm_press_record(ExecutionContext& context, const BridgeReference& element, const PressHold& hold) {
  // Built once, on the first call; whatever differs between presses travels in the input instead.
  static const std::string script = browser_assets::with_container_symbol(js::kArmClickArrival);
  const std::optional<SeenTarget> changed = CO_TRY(co_await read_script<std::optional<SeenTarget>>(
      context, element, script, {arm_input(context, hold)}, read_seen_target));
  // An empty answer means that both targets still stood and the record is armed.
  if (changed) co_return fail(changed_at_press(hold, *changed));
  co_return {};
}

ExecutorError changed_at_press(const PressHold& hold, const SeenTarget& seen) {
  // The identity picked here must be set in `hold`, as it is read without a check.
  return changed_as_acted_on(seen.destination ? *hold.destination_identity : *hold.identity, ChangeSeen::AtPress, seen,
                             ExecutorError::Cause::ClickMissed);
}

std::span<const std::string_view> gone_document_texts() {
  // The list is static, so the span handed out stays valid after the call.
  static const std::vector<std::string_view> texts = [] {
    const std::span<const std::string_view> navigation = protocol::navigation_race_texts();
    std::vector<std::string_view> all(navigation.begin(), navigation.end());
    all.emplace_back("frame was detached");
    return all;
  }();
  return texts;
}

bool record_went_with_its_document(std::string_view failure_text) {
  return protocol::mentions_any(failure_text, gone_document_texts());
}

ExecutorError unconfirmed_click(std::string_view failure_text) {
  return ExecutorError::message(fmt::format("could not confirm that the click reached the target: {}", failure_text),
                                ExecutorError::Cause::ClickMissed);
}

ExecutorTask<std::optional<MissedArrival>> read_missed_arrival(ExecutionContext& context,
                                                               const BridgeReference& element, std::string_view script,
                                                               json::Object input) {
  // The task is passed on without being awaited here, so `context` and `element` must outlive it.
  return read_script<std::optional<MissedArrival>>(context, element, script, {std::move(input)}, kMissedArrival);
}

}  // namespace galvertine::executor
