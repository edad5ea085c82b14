// Input: the body of an answer of the decision service. Every reader is tried on it, and what one accepts must keep the
// promises that its callers rely on.
#include <cmath>

#include "base/text.h"
#include "fuzzer.h"
#include "service_client/answers/decision_response.h"
#include "service_client/answers/error_body.h"
#include "service_client/answers/exchange_answers.h"
#include "service_client/retry.h"
#include "service_client/sealing/payload_key.h"

namespace galvertine::fuzz {
namespace {

using namespace service_client;

// A refused answer must still give its reason in valid UTF-8. In an accepted one no action is lost
// or made up, and the list is empty exactly when the status is terminal.
void check_decision(json::View answer) {
  const auto decision = read_decision_response(answer);
  if (!decision) return REQUIRE(base::is_valid_utf8(decision.error()));
  REQUIRE(!decision->decision_id.empty());
  REQUIRE(decision->actions.size() == answer["actions"].elements().size());
  REQUIRE(decision->actions.empty() == (answer["status"].string() == "terminal"));
}

// The first two readers are only run and their results dropped; what the third accepts is checked
// further.
void check_exchanges(json::View answer) {
  (void)read_retrieve_answer(answer);
  (void)read_query_memory_answer(answer);
  const auto result = read_finalize_answer(answer);
  if (!result) return;
  // With no completion this is false too, and then value and reason must both be unset. Retryable
  // is set exactly when there is a completion other than success.
  const bool has_succeeded = result->completion == Completion::Success;
  REQUIRE(result->retryable.has_value() == (result->completion && !has_succeeded));
  if (has_succeeded) REQUIRE(!result->value.is_null());
  if (!result->completion) REQUIRE(result->value.is_null() && !result->reason);
}

// Adding the usage to itself tests the sum as well: a cost of 1e308 is finite, but twice that is
// past the largest double.
void check_usage(json::View answer) {
  Usage total = read_usage(answer);
  total += read_usage(answer);
  REQUIRE(std::isfinite(total.cost_usd.value_or(0)) && total.cost_usd.value_or(0) >= 0);
}

// "retryAfter" stands for the header.
void check_retries(const json::Value& body) {
  const HttpHeaders headers{{"retry-after", std::string(json::View(body)["retryAfter"].string_or(""))}};
  for (const std::uint16_t status : {200, 400, 409, 429, 503}) {
    // A new RetryState for each status keeps one answer from counting towards the next.
    const Verdict verdict = RetryState().after_answer({status, headers, body});
    if (const auto* wait = std::get_if<Wait>(&verdict)) REQUIRE(wait->delay >= 0s && wait->delay < 2min);
  }
}

}  // namespace

void check_input(std::string_view input) {
  const auto body = parse_json_body(input);
  if (!body) return;
  check_decision(*body);
  check_exchanges(*body);
  check_usage(*body);
  check_retries(*body);
  // The key is read from the raw text, but only once that text has parsed as JSON.
  if (const auto key = read_payload_encryption_key(input)) REQUIRE(key->public_key.bits() >= 3072 && !key->kid.empty());
}

}  // namespace galvertine::fuzz
