#include "managed_browser/ingress/identifiers.h"

#include <fmt/format.h>

namespace galvertine::managed_browser {

IngressResult<std::string_view> check_identifier_bounds(std::string_view text, std::string_view field) {
  if (text.empty() || text.size() > kMaxIdentifierBytes) {
    return fail(fmt::format("managed CDP field {} exceeded identifier bounds", field));
  }
  return text;
}

IngressResult<std::string_view> require_string_field(json::View object, std::string_view field) {
  const auto text = object[field].string();
  if (!text) return fail(fmt::format("managed CDP event omitted {}", field));
  return *text;
}

IngressResult<std::string_view> require_identifier_field(json::View object, std::string_view field) {
  return check_identifier_bounds(TRY(require_string_field(object, field)), field);
}

IngressResult<std::optional<std::string_view>> optional_identifier_field(json::View object, std::string_view field) {
  const json::View member = object[field];
  if (!member.exists()) return std::nullopt;
  const auto text = member.string();
  if (!text) return fail(fmt::format("managed CDP field {} was not a string", field));
  if (text->empty()) return std::nullopt;
  return TRY(check_identifier_bounds(*text, field));
}

}  // namespace galvertine::managed_browser
