/*
 * Checks the readers that turn service answers into typed results or into a message naming the
 * first fault. Most tests start from one good answer and apply small JSON changes with `patched`,
 * where the value "$drop" removes a member. Decision, retrieve, memory query and finalize answers
 * are strict, and their contradictions are refused. Usage figures and retry hints are lenient:
 * malformed values are passed over. The rest covers policy violations and the random retry delay.
 */
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gmock/gmock.h>

#include "base/random.h"
#include "fake_service.h"
#include "json/writer.h"
#include "service_client/answers/decision_response.h"
#include "service_client/answers/error_body.h"
#include "service_client/answers/exchange_answers.h"
#include "service_client/retry.h"

namespace galvertine::service_client {
namespace {

using Cases = std::vector<std::pair<std::string, std::string>>;

// The unchanged answer must be accepted first; otherwise a case could fail for a reason that has
// nothing to do with its changes. A change that is wrongly accepted shows up as "accepted" in
// place of the expected message.
template <class Reader>
void expect_faults(Reader read, std::string_view good_answer, const Cases& cases) {
  EXPECT_TRUE(read(patched(good_answer)));
  for (const auto& [changes, expected] : cases) {
    const auto result = read(patched(good_answer, changes));
    EXPECT_EQ(result ? "accepted" : result.error(), expected) << changes;
  }
}

// The separator goes only between the copies: three of `{}` with a comma give `{},{},{}`.
std::string repeated(std::string_view text, std::size_t count, std::string_view separator = "") {
  return fmt::to_string(fmt::join(std::vector(count, text), separator));
}

TEST(DecisionResponse, KeepsWhatTheAgentActsOn) {
  const auto response = read_decision_response(decision_answer(R"({"text": "", "comparisonBaseline": null,
      "pendingSearchQueriesAfterActions": [{"kind": "elements", "query": "", "offset": 0}],
      "actionObservationAck": {"version": 1, "batchId": "b", "baselineId": "x"},
      "history": {"v": 1, "entries": [], "pending": [], "note": "kept"},
      "debugPreparedScreenshot": "data:image/jpeg;base64,/9j/2Q=="})"))
                            .value();
  EXPECT_TRUE(std::holds_alternative<actions::GoBack>(response.actions.at(0)));
  EXPECT_EQ(response.text, "");
  // A list that is absent stays distinct from an empty one, so nothing is filled in here.
  EXPECT_FALSE(response.pending_search_queries);
  EXPECT_EQ(response.pending_search_queries_after_actions.value().size(), 1u);
  EXPECT_EQ(response.action_observation_ack.value().batch_id, "b");
  // Members of the history that the reader does not know are kept, unlike unknown members of the
  // response itself, which are refused.
  EXPECT_TRUE(response.history.value().contains("note"));
  EXPECT_EQ(response.debug_prepared_screenshot, "\xFF\xD8\xFF\xD9");

  // A debug image that is not a JPEG is dropped without failing the response.
  const json::Value not_jpeg = decision_answer(R"({"debugPreparedScreenshot": "data:image/jpeg;base64,iVBORw=="})");
  EXPECT_FALSE(read_decision_response(not_jpeg).value().debug_prepared_screenshot);
}

// Where a case has several faults, the message shows which check comes first. Unknown fields are
// reported before missing ones, and `alpha` before `zeta` although it is written second. Integers
// must be written as such, so 3.0 is refused as a version.
TEST(DecisionResponse, NamesTheFirstFault) {
  const auto queries = [](std::string list) { return R"({"pendingSearchQueries": [)" + list + "]}"; };
  // The query limit counts UTF-16 units, of which the emoji takes two. 500 of them make exactly
  // 1000 and pass, so that case fails only at the missing offset, while 501 make 1002 and are
  // refused. The number of queries is checked before their contents: 51 empty objects are reported
  // as too many, not as invalid.
  expect_faults(
      read_decision_response, json::to_string(decision_answer()),
      {
          {R"({"zeta": 1, "alpha": 1, "status": "$drop"})", "unsupported v2 decision response field alpha"},
          {R"({"executionProtocolVersion": "v2"})", "executionProtocolVersion must be resolved-actions-v1"},
          {R"({"status": "done"})", R"(status must be "action_required" or "terminal")"},
          {R"({"decisionId": 7})", "decisionId must be a non-empty string"},
          {R"({"requestId": "$drop"})", "requestId is required"},
          {R"({"snapshotVersionAccepted": 3.0})", "snapshotVersionAccepted must be a non-negative integer"},
          {R"({"actions": [["goBack", "r"], {}]})", "actions[1] is invalid: missing field `kind`"},
          {R"({"status": "terminal"})", "status terminal is inconsistent with 1 action(s)"},
          {R"({"actions": []})", "status action_required is inconsistent with 0 action(s)"},
          {R"({"text": 5})", "text must be a string or null when supplied"},
          {R"({"usage": {}})", "usage.inputTokens is required"},
          {R"({"costEstimate": {"source": "server_metered", "currency": "usd"}})",
           R"(costEstimate.currency must be "USD")"},
          {R"({"costEstimate": {"source": "server_metered", "currency": "USD", "totalUsd": -0.5}})",
           "costEstimate.totalUsd must be a non-negative finite number"},
          {R"({"events": [{}, 1]})", "events[1] must be a JSON object"},
          {R"({"pendingSearchQueries": null})", "pendingSearchQueries must be a JSON array when supplied"},
          {queries(repeated("{}", 51, ",")), "pendingSearchQueries cannot contain more than 50 queries"},
          {queries(R"({"limit": 1})"), "pendingSearchQueries[0] contains unsupported field limit"},
          {queries(R"({"kind": "page_content", "query": ")" + repeated("😀", 500) + R"("})"),
           "pendingSearchQueries[0].offset is required"},
          {queries(R"({"kind": "elements", "query": ")" + repeated("😀", 501) + R"("})"),
           "pendingSearchQueries[0].query cannot contain more than 1000 characters"},
          {R"({"actions": [["error", "r"]], "pendingSearchQueriesAfterActions": []})",
           "pendingSearchQueriesAfterActions requires non-terminal actions"},
          {R"({"comparisonBaseline": [2, "b", "c", "e", "u", [], 0, 0, [], true]})",
           "comparisonBaseline is invalid: comparison baseline version must be 1"},
          {R"({"actionObservationAck": {"version": 1}})", "actionObservationAck is invalid: missing field `batchId`"},
          {R"({"history": null})", "history must be a non-null JSON object when supplied"},
          {R"({"history": {"v": 1.0}})", "history.v must be the integer 1"},
          {R"({"history": {"v": 1, "entries": [], "pending": {}}})", "history.pending must be a JSON array"},
      });
}

TEST(ExchangeAnswers, RetrieveAndQueryNameTheFirstFault) {
  // The updated session may be null, as in the good answer, but it must be present.
  expect_faults(
      read_retrieve_answer, R"({"status": "retrieval_complete", "session": null, "message": ""})",
      {
          {R"({"status": "$drop"})", "retrieve exchange response has unexpected status (absent)"},
          {R"({"session": "$drop"})", "retrieve exchange response is missing the updated session"},
          {R"({"message": 1})", "retrieve exchange response is missing message"},
          {R"({"memoryEffect": {"added": 1}})", "retrieve exchange memoryEffect is invalid: missing field `total`"},
      });
  // Again null and absent differ: a null `value` is accepted and a missing one is not. Contributor
  // IDs must be strings, not blank and without repeats, even when the repeats are not neighbours,
  // as in a, b, a.
  expect_faults(
      read_query_memory_answer,
      R"({"status": "memory_query_complete", "success": false, "value": null, "message": "", "contributorIds": ["a"]})",
      {
          {R"({"status": 3})", "query memory exchange response has unexpected status 3"},
          {R"({"value": "$drop"})", "query memory exchange response is missing value"},
          {R"({"contributorIds": [7]})", "query memory exchange contributorIds must be strings"},
          {R"({"contributorIds": [" "]})", "query memory exchange contributorIds must be non-empty"},
          {R"({"contributorIds": ["a", "b", "a"]})", "query memory exchange contributorIds must be unique"},
      });
}

// The value 0 is deliberate data: a successful result needs something other than null, and zero
// satisfies that.
constexpr std::string_view kFinalized =
    R"({"status": "finalized", "valueStatus": "success", "value": 0, "contributorIds": ["a"], "reason": "why"})";

// Changes that make `kFinalized` an error with partial data.
std::string partial(std::string_view data_changes, std::string_view record_changes = "{}") {
  // Consistent with `kFinalized` as it stands: the record's ID "a" is its only contributor, and
  // the missing field `size` does not occur in the data.
  const json::Value record = patched(R"({"contributorId": "a", "schemaId": "s", "schemaName": "n", "data": {"price": 1},
                                         "missingFields": ["size"], "conflictedFields": []})",
                                     record_changes);
  // Two records in total with one returned is what makes `truncated` true. `data_changes` is
  // applied after the record is in place, so it can replace the record list as well.
  const json::Value data =
      patched(R"({"kind": "partial_retrieval", "totalRecordCount": 2, "truncated": true, "records": [)" +
                  json::to_string(record) + "]}",
              data_changes);
  // Contributors and reason are not mentioned here, so they keep their values from `kFinalized`.
  return R"({"valueStatus": "error", "value": )" + json::to_string(data) + "}";
}

TEST(ExchangeAnswers, FinalizeFillsInCompletionAndRetryable) {
  // What is filled in depends on the value status and the data. Success gets no retry flag, and
  // not found is unavailable and not retryable. An error without data is failed and retryable
  // unless the answer says otherwise, but with partial data it is unavailable and not retryable.
  // The status "ok" means there was nothing to finalize, so nothing is filled in and even a
  // numeric `valueStatus` is tolerated.
  const std::tuple<std::string, std::optional<Completion>, std::optional<bool>> cases[] = {
      {"{}", Completion::Success, std::nullopt},
      {R"({"status": "ok", "valueStatus": 1, "value": null, "contributorIds": [], "reason": null})", std::nullopt,
       std::nullopt},
      {R"({"valueStatus": "not_found", "value": null, "contributorIds": []})", Completion::Unavailable, false},
      {R"({"valueStatus": "error", "value": null, "contributorIds": []})", Completion::Failed, true},
      {R"({"valueStatus": "error", "value": null, "contributorIds": [], "retryable": false})", Completion::Failed,
       false},
      {partial("{}"), Completion::Unavailable, false},
  };
  for (const auto& [changes, completion, retryable] : cases) {
    const auto result = read_finalize_answer(patched(kFinalized, changes));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->completion, completion) << changes;
    EXPECT_EQ(result->retryable, retryable) << changes;
  }
  // Entries that are not strings are skipped here, whereas a contributor ID of the wrong type
  // fails a memory query answer.
  EXPECT_THAT(
      read_finalize_answer(patched(kFinalized, R"({"truncatedSourcePages": [1, "p"]})"))->truncated_source_pages,
      ::testing::ElementsAre("p"));
}

// The cases change one part of a consistent answer so that it disagrees with the rest. Status "ok"
// alone fails because the result of `kFinalized` is still there. A not found status clashes with
// the value and contributor left in place. For partial data, a total of 0 is less than the one
// record returned, and a total of 1 contradicts `truncated`. Blank means Unicode whitespace, so
// the ideographic space U+3000 is no valid ID.
TEST(ExchangeAnswers, FinalizeRefusesContradictions) {
  expect_faults(
      read_finalize_answer, kFinalized,
      {
          {R"({"status": null})", "finalize exchange response is missing status"},
          {R"({"status": "ok"})",
           "no-op finalize exchange must not contain a result, contributors, reason, or completion"},
          {R"({"completion": "partial"})", "finalize exchange completion must be success, unavailable, or failed"},
          {R"({"retryable": "no"})", "finalize exchange retryable must be a boolean"},
          {R"({"valueStatus": "partial"})", R"(finalized exchange has unexpected valueStatus "partial")"},
          {R"({"contributorIds": ["\u3000"]})", "finalized exchange contributorIds must be non-empty and unique"},
          {R"({"reason": "$drop"})", "finalized exchange is missing reason"},
          {R"({"value": null})", "successful finalization requires non-null data and contributors"},
          {R"({"completion": "failed"})", "successful finalization requires completion success"},
          {R"({"retryable": false})", "successful finalization must not include retryable"},
          {R"({"valueStatus": "not_found"})", "not_found finalization requires null data and no contributors"},
          {R"({"valueStatus": "error", "reason": " "})", "error finalization requires a non-empty reason"},
          {R"({"valueStatus": "error", "value": null})", "null error data cannot contain contributorIds"},
          {R"({"valueStatus": "error", "value": {}})", "non-null error data must have kind partial_retrieval"},
          {partial(R"({"note": 1})"), "unsupported partial_retrieval field note"},
          {partial(R"({"totalRecordCount": 0})"),
           "partial_retrieval totalRecordCount cannot be smaller than returned records"},
          {partial(R"({"totalRecordCount": 1})"), "partial_retrieval truncated must agree with totalRecordCount"},
          {partial("{}", R"({"contributorId": "b"})"),
           "partial_retrieval record IDs must exactly match contributorIds"},
          {partial("{}", R"({"schemaName": " "})"), "partial_retrieval record schemaName must be a non-empty string"},
          {partial("{}", R"({"missingFields": ["x", "x"]})"),
           "partial_retrieval record missingFields must contain unique field names"},
          {partial("{}", R"({"conflictedFields": ["price"]})"),
           "partial_retrieval record data cannot expose private, missing, or conflicted field price"},
          {partial("{}", R"({"data": {"size": 1, "$id": 1}})"),
           "partial_retrieval record data cannot expose private, missing, or conflicted field $id"},
      });
}

TEST(ErrorBody, RecognisesPolicyViolations) {
  // Codes are compared without regard to case, and a content filter alone is not a policy
  // violation. In the last case `innererror` is present but null, and that is enough to keep
  // `innerError` from being looked at.
  const std::pair<std::string_view, bool> cases[] = {
      {R"({"error": "RESPONSIBLEAIPOLICYVIOLATION"})", true},
      {R"({"error": "content_filter"})", false},
      {R"({"error": {"code": "Content_Policy_Violation"}})", true},
      {R"({"error": {"inner_error": {"code": "ResponsibleAIPolicyViolation"}}})", true},
      {R"({"error": {"innerError": {"code": "content_filter"}}})", false},
      {R"({"error": {"innererror": null, "innerError": {"code": "ResponsibleAIPolicyViolation"}}})", false},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(is_content_policy_violation(patched(body)), expected) << body;
}

TEST(RetryHint, ComesFromTheBodyOrElseTheHeader) {
  const base::ManualClock clock;
  const auto hint = [](std::string header, std::string_view body = "{}") {
    return retry_delay_hint({503, {{"retry-after", header}}, patched(body)});
  };
  // A positive delay in the body wins over the header; a zero there counts as no hint, so the
  // header is used.
  EXPECT_EQ(hint("120", R"({"retryAfterMs": 1500})"), 1500ms);
  EXPECT_EQ(hint("120", R"({"retryAfterMs": 0})"), 120s);
  // A plain number in the header is read as seconds when small and as milliseconds when large: 999
  // is over sixteen minutes, but 2500 is two and a half seconds. A number too large for a duration
  // is capped at the maximum.
  EXPECT_EQ(hint("999"), 999s);
  EXPECT_EQ(hint("2500"), 2500ms);
  EXPECT_EQ(hint("1e300"), base::Duration::max());
  // Dates give no hint when they are past, have the wrong weekday, lack parts or carry trailing
  // text. The last one tests the two-digit year: 1 January 2070 is a Wednesday, so reading 70 as
  // 2070 would produce a hint. With 69 the century is 2000, as the accepted dates below show.
  for (const char* useless : {"0", "-5", "inf", " 120", "soon", "Sun, 06 Nov 1994 08:49:37 GMT",
                              "Mon, 01 Jan 2069 00:00:00 GMT", "1 Jan 2069", "Tue, 01 Jan 2069 00:00:00 GMT\n",
                              "Sat, 01 Jan 10000 00:00:00 GMT", "Wednesday, 01-Jan-70 00:00:10 GMT"}) {
    EXPECT_EQ(hint(useless), std::nullopt) << useless;
  }
  const auto until_2069 = std::chrono::sys_days(2069y / 1 / 1) - base::wall_now();
  for (const char* date :
       {"Tue, 01 Jan 2069 00:00:00 GMT", "Tuesday, 01-Jan-69 00:00:00 GMT", " Tue Jan  1 00:00:00 2069"}) {
    // A missing hint becomes zero, which is decades away from the expected delay, so it fails the
    // comparison instead of being dereferenced.
    EXPECT_LT(std::chrono::abs(hint(date).value_or(0s) - until_2069), 2ms) << date;
  }
}

TEST(RetryDelay, IsAWholeNumberOfMillisecondsBelowItsLimit) {
  // A source just under 1 gives the largest delay for each limit: 250 ms times 0.999 is 249.75,
  // cut to 249.
  const base::ScopedRandomSource nearly_one([] { return 0.999; });
  // The limit itself is cut to whole milliseconds first. 1999 us counts as 1 ms and gives 0;
  // multiplying before cutting would give 1. A limit of zero is allowed and gives zero.
  const std::pair<base::Duration, base::Duration> cases[] = {
      {0ns, 0ms}, {999us, 0ms}, {1ms, 0ms}, {1999us, 0ms}, {10ms, 9ms}, {250ms, 249ms},
  };
  for (const auto& [limit, expected] : cases) EXPECT_EQ(random_delay_below(limit), expected) << limit.count();
}

TEST(Usage, CountsOnlyWhatIsWellFormed) {
  Usage total = read_usage(patched(R"({"usage": {"inputTokens": 12.0, "outputTokens": 18446744073709551615,
      "cachedInputTokens": -1, "inputTokenDetails": {"cacheReadTokens": 9}}, "costEstimate": {"totalUsd": -1, "costUsd": 3}})"));
  // A negative total is not replaced by `costUsd`, so the 3 is ignored. In the next answer the
  // total is a string, which does not count as a number, and there `costUsd` is used.
  EXPECT_EQ(total.cost_usd, std::nullopt);
  total += read_usage(patched(R"({"usage": {"outputTokens": 1}, "costEstimate": {"totalUsd": "2", "costUsd": 0.5}})"));
  total += read_usage({});
  // The input count 12.0 is not an integer and counts as 0. The output count is already the
  // largest 64-bit value, so adding 1 leaves it there instead of wrapping to 0. The 9 comes from
  // the token details, because the direct cached count is negative.
  EXPECT_EQ(total.tokens, (TokenUsage{0, UINT64_MAX, 9}));
  EXPECT_EQ(total.cost_usd, 0.5);
}

}  // namespace
}  // namespace galvertine::service_client
