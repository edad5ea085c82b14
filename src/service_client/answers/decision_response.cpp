/*
 * Turns the JSON answer to a decide call into a DecisionResponse, stopping at the first fault.
 * Member names are checked first, then the heading, then each member in turn, and later steps rely
 * on earlier ones: the status judges the action list, and the action list judges the queries that
 * follow it. Members without a place in the response are still validated. The debug screenshot is
 * the exception to the strictness, as a bad one is dropped without failing the answer.
 */
#include "service_client/answers/decision_response.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/encoding.h"
#include "base/text.h"
#include "logging/log.h"
#include "service_client/answers/error_body.h"
#include "service_client/answers/member_rules.h"
#include "service_client/client.h"
#include "service_client/log_target.h"

namespace galvertine::service_client {
namespace {

using Actions = std::vector<actions::ExecutionAction>;

constexpr std::size_t kMaxSearchQueries = 50;
constexpr std::size_t kMaxQueryUtf16Units = 1000;
constexpr std::size_t kMaxScreenshotBytes = 16 * 1024 * 1024;
// Base64 writes each started group of 3 bytes as 4 characters, so 16777216 bytes need 5592406
// groups, or 22369624 characters.
constexpr std::size_t kMaxScreenshotBase64Bytes = (kMaxScreenshotBytes + 2) / 3 * 4;
constexpr std::string_view kTerminal = "terminal";

// A member that the service adds must be listed here before answers that carry it are accepted,
// even if nothing reads it.
Checked<> check_member_names(json::View answer) {
  if (!answer.object()) return fail("response body must be a JSON object");
  const auto unknown = first_unknown_key(
      answer, {"text", "runId", "usage", "status", "events", "actions", "history", "requestId", "decisionId",
               "servedTier", "costEstimate", "comparisonBaseline", "imageTokenEstimates", "pendingSearchQueries",
               "actionObservationAck", "snapshotVersionAccepted", "debugPreparedScreenshot", "executionProtocolVersion",
               "pendingSearchQueriesAfterActions"});
  if (unknown) return fail(fmt::format("unsupported v2 decision response field {}", *unknown));
  return {};
}

Checked<> require_one_of(const AnswerPart& part, std::initializer_list<std::string_view> words) {
  if (std::ranges::find(words, TRY(part.require_non_empty_string())) != words.end()) return {};
  // The join supplies the inner quotes, so two words read: must be "elements" or "page_content".
  return part.fault(fmt::format("must be \"{}\"", fmt::join(words, "\" or \"")));
}

// Words a typed reader's failure as a fault of `part`.
template <class T>
Checked<T> unless_invalid(const AnswerPart& part, Checked<T> result) {
  if (!result) return part.fault("is invalid: " + result.error());
  return result;
}

// Later code dereferences decisionId and status without a test of its own, so this has to run
// before the response is built. It also limits the status to two words, which
// read_execution_actions counts on.
Checked<> check_heading(const AnswerPart& answer) {
  const AnswerPart version = answer["executionProtocolVersion"];
  if (TRY(version.require_non_empty_string()) != kExecutionProtocolVersion) {
    return version.fault(fmt::format("must be {}", kExecutionProtocolVersion));
  }
  TRY(require_one_of(answer["status"], {"action_required", kTerminal}));
  for (const std::string_view id : {"decisionId", "runId", "requestId"}) TRY(answer[id].require_non_empty_string());
  return answer["snapshotVersionAccepted"].require_non_negative_integer();
}

Checked<Actions> read_execution_actions(const AnswerPart& list, std::string_view status) {
  Actions batch;
  for (const json::Value& element : TRY(list.require_array())) {
    // The batch size is the index of the element being read, since it is taken before the push: a
    // fault in the third action is reported against index 2.
    batch.push_back(TRY(unless_invalid(list[batch.size()], actions::deserialize_execution_action(element))));
  }
  // Fails in both directions: terminal with one action, and action_required with none.
  if ((status == kTerminal) != batch.empty()) {
    return fail(fmt::format("status {} is inconsistent with {} action(s)", status, batch.size()));
  }
  return batch;
}

Checked<std::optional<std::string>> read_text(const AnswerPart& text) {
  // Null is accepted like an absent member here, whereas read_search_queries refuses null because
  // it tests for existence instead.
  if (text.value().has_value() && !text.value().string()) return text.fault("must be a string or null when supplied");
  return text.value().owned_string();
}

Checked<> validate_token_usage(const AnswerPart& usage) {
  TRY(usage.require_object());
  // All three counters are required, so a service that has nothing cached must still send a
  // cachedInputTokens of 0.
  for (const std::string_view counter : {"inputTokens", "outputTokens", "cachedInputTokens"}) {
    TRY(usage[counter].require_non_negative_integer());
  }
  return {};
}

// The estimate carries its own model, tier and usage, which are checked for form but not compared
// with those of the answer.
Checked<> validate_cost_estimate(const AnswerPart& estimate) {
  TRY(estimate.require_object());
  TRY(require_one_of(estimate["source"], {"server_metered"}));
  TRY(require_one_of(estimate["currency"], {"USD"}));
  TRY(estimate["totalUsd"].require_non_negative_number());
  TRY(estimate["costUsd"].require_non_negative_number());
  TRY(estimate["model"].require_non_empty_string());
  TRY(estimate["servedTier"].require_non_empty_string());
  return validate_token_usage(estimate["usage"]);
}

Checked<> validate_metering(const AnswerPart& answer) {
  TRY(validate_token_usage(answer["usage"]));
  TRY(answer["servedTier"].require_non_empty_string());
  TRY(validate_cost_estimate(answer["costEstimate"]));
  TRY(answer["imageTokenEstimates"].require_object_array());
  return answer["events"].require_object_array();
}

Checked<> validate_search_query(const AnswerPart& query) {
  // Unknown members are refused inside a query too, because the list is handed on as received and
  // nothing later in this reader would filter them.
  if (const auto unknown = first_unknown_key(query.value(), {"kind", "query", "offset"})) {
    return query.fault(fmt::format("contains unsupported field {}", *unknown));
  }
  TRY(require_one_of(query["kind"], {"elements", "page_content"}));
  const auto text = query["query"].value().string();
  if (!text) return query["query"].fault("must be a string");
  // Counts UTF-16 units and not bytes: a character outside the basic plane counts twice, so 500
  // such emoji just fit. An empty query passes.
  if (base::utf16_length(*text) > kMaxQueryUtf16Units) {
    return query["query"].fault(fmt::format("cannot contain more than {} characters", kMaxQueryUtf16Units));
  }
  return query["offset"].require_non_negative_integer();
}

// Absent gives no list and an empty array gives an empty one, a difference that read_queries_after
// depends on.
Checked<std::optional<json::Array>> read_search_queries(const AnswerPart& list) {
  if (!list.value().exists()) return std::nullopt;
  const json::Array* queries = list.value().array();
  if (!queries) return list.fault("must be a JSON array when supplied");
  TRY(list.require_object_array());
  if (queries->size() > kMaxSearchQueries) {
    return list.fault(fmt::format("cannot contain more than {} queries", kMaxSearchQueries));
  }
  for (std::size_t index = 0; index < queries->size(); ++index) TRY(validate_search_query(list[index]));
  // Copies the array, so that the response does not depend on the lifetime of the answer.
  return std::optional(*queries);
}

bool ends_the_operation(const actions::ExecutionAction& action) {
  return std::holds_alternative<actions::Done>(action) || std::holds_alternative<actions::Error>(action);
}

// These queries are meant to run after the batch, so there must be a batch and none of its actions
// may be Done or Error. Even an empty list is refused otherwise, since the test is whether the
// member was supplied.
Checked<std::optional<json::Array>> read_queries_after(const Actions& batch, const AnswerPart& list) {
  auto queries = TRY(read_search_queries(list));
  if (queries && (batch.empty() || std::ranges::any_of(batch, ends_the_operation))) {
    return list.fault("requires non-terminal actions");
  }
  return queries;
}

// Reading proves the form and validating the content. The baseline itself is then let go, and null
// counts as absent.
Checked<> validate_baseline(const AnswerPart& part) {
  if (!part.value().has_value()) return {};
  const auto baseline = TRY(unless_invalid(part, action_effects::read_comparison_baseline(*part.value().get())));
  return unless_invalid(part, action_effects::validate_comparison_baseline(baseline));
}

Checked<std::optional<action_effects::ActionObservationAckV1>> read_acknowledgement(const AnswerPart& part) {
  if (!part.value().has_value()) return std::nullopt;
  return TRY(unless_invalid(part, action_effects::read_action_observation_ack(*part.value().get())));
}

Checked<std::optional<json::Object>> read_decision_history(const AnswerPart& history) {
  if (!history.value().exists()) return std::nullopt;
  if (!history.value().object()) return history.fault("must be a non-null JSON object when supplied");
  TRY(history["v"].require());
  // A value that is no unsigned integer yields an empty optional, which differs from 1 and so
  // fails here as well.
  if (history["v"].value().uint64() != 1u) return history["v"].fault("must be the integer 1");
  TRY(history["entries"].require_array());
  TRY(history["pending"].require_array());
  // The elements of entries and pending are not inspected, and further members are kept, so the
  // object is passed on as it came.
  return std::optional(*history.value().object());
}

std::optional<std::string> decode_jpeg_data_url(std::string_view url) {
  constexpr std::string_view kPrefix = "data:image/jpeg;base64,";
  // The length is tested before decoding, so an oversized string costs no decoding work.
  if (!url.starts_with(kPrefix) || url.size() - kPrefix.size() > kMaxScreenshotBase64Bytes) return std::nullopt;
  auto bytes = base::base64_decode(url.substr(kPrefix.size()));
  // The character limit alone is not exact: 22369624 characters without padding decode to 16777218
  // bytes, two over the limit.
  if (!bytes || bytes->size() > kMaxScreenshotBytes) return std::nullopt;
  // A JPEG begins with the start-of-image marker FF D8 and ends with the end-of-image marker FF
  // D9. Extra bytes after the end marker therefore make the image unusable, as does a cut-off
  // tail.
  if (!bytes->starts_with("\xFF\xD8") || !bytes->ends_with("\xFF\xD9")) return std::nullopt;
  return bytes;
}

}  // namespace

Result<DecisionResponse, std::string> read_decision_response(json::View answer) {
  TRY(check_member_names(answer));
  const AnswerPart root(answer);
  TRY(check_heading(root));

  // The usage is read before validate_metering has judged it. That is in order because a fault
  // there discards the whole response.
  DecisionResponse response{.decision_id = *answer["decisionId"].owned_string(), .usage = read_usage(answer)};
  response.actions = TRY(read_execution_actions(root["actions"], *answer["status"].string()));
  response.text = TRY(read_text(root["text"]));
  TRY(validate_metering(root));
  response.pending_search_queries = TRY(read_search_queries(root["pendingSearchQueries"]));
  // Needs response.actions to be filled already; read earlier, the batch would look empty and
  // supplied queries would be refused.
  response.pending_search_queries_after_actions =
      TRY(read_queries_after(response.actions, root["pendingSearchQueriesAfterActions"]));
  TRY(validate_baseline(root["comparisonBaseline"]));
  response.action_observation_ack = TRY(read_acknowledgement(root["actionObservationAck"]));
  response.history = TRY(read_decision_history(root["history"]));
  response.debug_prepared_screenshot = debug_prepared_screenshot(answer);
  return response;
}

std::optional<std::string> debug_prepared_screenshot(json::View answer) {
  const json::View screenshot = answer["debugPreparedScreenshot"];
  if (!screenshot.exists()) return std::nullopt;
  auto jpeg = decode_jpeg_data_url(screenshot.string_or(""));
  if (!jpeg) logging::warn(kLogTarget, "invalid debug prepared screenshot sidecar dropped");
  return jpeg;
}

std::optional<std::string> debug_prepared_screenshot(const HostedClientError& error) {
  // Errors of other kinds are not searched, so an unrelated body that happens to have such a
  // member causes no warning.
  if (error.kind != HostedClientError::Kind::DecisionService) return std::nullopt;
  return debug_prepared_screenshot(view_of(error.body));
}

}  // namespace galvertine::service_client
