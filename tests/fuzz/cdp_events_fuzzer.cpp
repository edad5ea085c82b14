// Input: a CDP message, {"method", "params"} or a reply. It is tried as an event of a subscribed session and as the
// text of a nested one. Whatever a page has put into it, what ingress keeps is bounded.
#include <algorithm>

#include "base/overloaded.h"
#include "fuzzer.h"
#include "managed_browser/ingress/child_message.h"
#include "managed_browser/ingress/event_names.h"
#include "managed_browser/ingress/event_projection.h"

namespace galvertine::fuzz {
namespace {

using namespace managed_browser;

bool is_identifier(std::string_view text) {
  return !text.empty() && text.size() <= kMaxIdentifierBytes;
}

bool holds_only_identifiers(json::View part) {
  const auto value_of = [](const json::Member& member) { return json::View(member.value()); };
  return is_identifier(part.string_or("no text")) && std::ranges::all_of(part.elements(), holds_only_identifiers) &&
         std::ranges::all_of(part.members(), holds_only_identifiers, value_of);
}

void check_bounds(const ManagedEvent& event) {
  REQUIRE(event.path.size() <= kMaxChildMessageLevels && std::ranges::all_of(event.path, is_identifier));
  std::visit(base::Overloaded{
                 [](const AttachedTargetRecord& target) {
                   REQUIRE(is_identifier(target.session_id) && is_identifier(target.target_id));
                   REQUIRE(is_identifier(target.type) && is_identifier(target.browser_context_id.value_or("none")));
                 },
                 [](const DetachedTarget& target) { REQUIRE(is_identifier(target.session_id)); },
                 [](const SettlementEvent& kept) { REQUIRE(holds_only_identifiers(json::Value(kept.params))); },
                 [](const ChildResponse&) {},
             },
             event.body);
}

}  // namespace

void check_input(std::string_view input) {
  const auto nested = parse_child_cdp_message(input);
  if (nested && *nested) check_bounds(**nested);

  const json::Value message = parse_or_null(input);
  const std::string_view method = json::View(message)["method"].string_or("");
  json::Value args;
  args.emplace_array().push_back(json::View(message)["params"].copy());
  const auto direct = project_managed_cdp_event(method, args);
  if (direct && *direct) check_bounds(**direct);

  // Settlement hears the same from a page and from a frame in another process.
  if (is_settlement_event(method) && direct && nested && !json::View(message)["id"].exists()) REQUIRE(direct == nested);
}

}  // namespace galvertine::fuzz
