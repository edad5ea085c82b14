/*
 * Finds the message and the signs of a content policy refusal in an answer's body. The error may
 * be a plain string or an object, and both shapes are handled, with codes compared without regard
 * to ASCII case.
 */
#include "service_client/answers/error_body.h"

#include <algorithm>
#include <array>

#include "base/text.h"
#include "json/parse.h"

namespace galvertine::service_client {
namespace {

constexpr std::string_view kResponsibleAiCode = "ResponsibleAIPolicyViolation";
constexpr std::array<std::string_view, 3> kPolicyCodes = {"content_filter", "content_policy_violation",
                                                          kResponsibleAiCode};

bool is_code(json::View found, std::string_view code) {
  return base::equals_ignoring_ascii_case(found.string_or(""), code);
}

json::View inner_error_of(json::View error) {
  // The first spelling that exists wins, and a later one is not consulted even if it holds the
  // code.
  for (const std::string_view spelling : {"innererror", "inner_error", "innerError"}) {
    if (error[spelling].exists()) return error[spelling];
  }
  return {};
}

}  // namespace

std::optional<json::Value> parse_json_body(std::string_view body) {
  auto value = json::json_value_from_slice(body);
  if (!value) return std::nullopt;
  return *std::move(value);
}

std::optional<std::string_view> error_message_from_body(json::View body) {
  const json::View error = body["error"];
  return error.object() ? error["message"].string() : error.string();
}

bool is_content_policy_violation(json::View body) {
  const json::View error = body["error"];
  // The full list applies just to the error's own code: a code of "Content_Filter" matches, but a
  // plain string error of "content_filter" does not.
  return is_code(error, kResponsibleAiCode) || is_code(inner_error_of(error)["code"], kResponsibleAiCode) ||
         std::ranges::any_of(kPolicyCodes, [&](std::string_view code) { return is_code(error["code"], code); });
}

}  // namespace galvertine::service_client
