/*
 * Reads the answers of the retrieve, query memory and finalize exchanges, each failing with the
 * text of its first fault. Every reader checks the status before the members. A finalize answer is
 * the involved one: its members are first read one by one into a Finalization, and then checked
 * against each other by the rules of its valueStatus, which also settle the completion. Members
 * that the caller does not receive may still be required.
 */
#include "service_client/answers/exchange_answers.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"
#include "json/record.h"
#include "json/writer.h"
#include "service_client/answers/member_rules.h"
#include "service_client/answers/partial_retrieval.h"

namespace galvertine::service_client {
namespace {

constexpr auto kCompletion = json::words<Completion>({
    {"success", Completion::Success},
    {"unavailable", Completion::Unavailable},
    {"failed", Completion::Failed},
});

// A status of the wrong type fails like a wrong word. The text shows the status as JSON, so a null
// one reads null and can be told from an absent one.
Checked<> check_status(json::View answer, std::string_view exchange, std::string_view expected) {
  if (!answer.object()) return fail(fmt::format("{} exchange response must be a JSON object", exchange));
  const json::View status = answer["status"];
  if (status.string() == expected) return {};
  return fail(fmt::format("{} exchange response has unexpected status {}", exchange,
                          status.exists() ? json::to_string(*status.get()) : "(absent)"));
}

// An empty array passes: the ids must be well formed and unique, but there need not be one.
Checked<> check_query_contributors(json::View contributors) {
  if (!contributors.array()) return fail("query memory exchange response is missing contributorIds");
  std::vector<std::string> ids;
  for (const json::View element : contributors.elements()) {
    const auto id = element.string();
    if (!id) return fail("query memory exchange contributorIds must be strings");
    if (base::is_blank(*id)) return fail("query memory exchange contributorIds must be non-empty");
    ids.emplace_back(*id);
  }
  if (has_duplicate(std::move(ids))) return fail("query memory exchange contributorIds must be unique");
  return {};
}

// The members of a finalize answer, well formed but not yet checked against each other.
struct Finalization {
  // Kept as a view because three states matter: absent, null and a value. The view needs the
  // answer to stay alive, so it is copied for the result.
  json::View value;
  std::optional<std::string_view> value_status;
  // Nothing when absent or null, as opposed to an empty list, which completion_of accepts as
  // supplied.
  std::optional<std::vector<std::string>> contributor_ids;
  std::optional<std::string_view> reason;
  std::optional<Completion> completion;
  std::optional<bool> retryable;

  // Treats a missing list and an empty one alike.
  bool has_contributors() const { return contributor_ids && !contributor_ids->empty(); }
};

// A valueStatus or reason that is not a string is read as missing, and completion_of then reports
// it so for a finalized answer.
Checked<Finalization> read_finalization(json::View answer) {
  Finalization members{
      .value = answer["value"],
      .value_status = answer["valueStatus"].string(),
      .reason = answer["reason"].string(),
      .completion = kCompletion.find(answer["completion"].string_or("")),
      .retryable = answer["retryable"].boolean(),
  };
  if (const json::View contributors = answer["contributorIds"]; contributors.has_value()) {
    if (!contributors.array()) return fail("finalize exchange contributorIds must be an array");
    auto ids = json::read<std::vector<std::string>>(*contributors.get());
    if (!ids) return fail("finalize exchange contributorIds must be strings");
    members.contributor_ids = *std::move(ids);
  }
  // Without this test a misspelt completion would pass for an omitted one, and a default would be
  // put in its place. The same goes for retryable below.
  if (answer["completion"].has_value() && !members.completion) {
    return fail("finalize exchange completion must be success, unavailable, or failed");
  }
  if (answer["retryable"].has_value() && !members.retryable) {
    return fail("finalize exchange retryable must be a boolean");
  }
  return members;
}

// A null value and an empty contributorIds are tolerated, as neither carries a result.
Checked<> check_no_op(const Finalization& members) {
  if (members.value.has_value() || members.value_status || members.has_contributors() || members.reason ||
      members.completion || members.retryable) {
    return fail("no-op finalize exchange must not contain a result, contributors, reason, or completion");
  }
  return {};
}

Checked<Completion> completion_of_success(const Finalization& members) {
  if (!members.value.has_value() || !members.has_contributors()) {
    return fail("successful finalization requires non-null data and contributors");
  }
  // An omitted completion is fine and is filled in from the valueStatus; one that is stated must
  // agree with it.
  if (members.completion && members.completion != Completion::Success) {
    return fail("successful finalization requires completion success");
  }
  // Tests presence and not the value, so a retryable of false is refused too.
  if (members.retryable) return fail("successful finalization must not include retryable");
  return Completion::Success;
}

// Unlike success, this allows retryable, which read_finalize_answer then passes on. A stated
// completion of failed is refused.
Checked<Completion> completion_of_not_found(const Finalization& members) {
  if (members.value.has_value() || members.has_contributors()) {
    return fail("not_found finalization requires null data and no contributors");
  }
  if (members.completion && members.completion != Completion::Unavailable) {
    return fail("not_found finalization requires completion unavailable");
  }
  return Completion::Unavailable;
}

Checked<Completion> completion_of_error(const Finalization& members) {
  // The reason and the contributors are dereferenced without a test, which holds because
  // completion_of has already required both.
  if (base::is_blank(*members.reason)) return fail("error finalization requires a non-empty reason");
  // An error may still deliver part of the data, and then the value and its contributors are
  // validated together. With null data there is nothing to have contributed to.
  if (members.value.has_value()) {
    TRY(validate_partial_retrieval(members.value, *members.contributor_ids));
  } else if (members.has_contributors()) {
    return fail("null error data cannot contain contributorIds");
  }
  if (members.completion == Completion::Success) {
    return fail("error finalization requires completion unavailable or failed");
  }
  // A stated completion wins. Otherwise partial data gives Unavailable and null data gives Failed,
  // which decides the default for retryable as well.
  return members.completion.value_or(members.value.has_value() ? Completion::Unavailable : Completion::Failed);
}

// The order matters: the helpers at the end dereference the contributors and the reason, so these
// must be known to be there first.
Checked<Completion> completion_of(const Finalization& members) {
  const auto& status = members.value_status;
  if (!status) return fail("finalized exchange is missing valueStatus");
  if (status != "success" && status != "not_found" && status != "error") {
    return fail("finalized exchange has unexpected valueStatus " + json::to_string(*status));
  }
  // Null passes here, since not_found demands it and error allows it; the helpers decide which
  // applies.
  if (!members.value.exists()) return fail("finalized exchange is missing value");
  if (!members.contributor_ids) return fail("finalized exchange is missing contributorIds");
  if (std::ranges::any_of(*members.contributor_ids, base::is_blank) || has_duplicate(*members.contributor_ids)) {
    return fail("finalized exchange contributorIds must be non-empty and unique");
  }
  if (!members.reason) return fail("finalized exchange is missing reason");
  if (status == "success") return completion_of_success(members);
  return status == "not_found" ? completion_of_not_found(members) : completion_of_error(members);
}

}  // namespace

Result<RetrieveExchangeResult, std::string> read_retrieve_answer(json::View answer) {
  TRY(check_status(answer, "retrieve", "retrieval_complete"));
  if (!answer["session"].exists()) return fail("retrieve exchange response is missing the updated session");
  if (!answer["message"].string()) return fail("retrieve exchange response is missing message");
  auto effect = json::read<std::optional<action_effects::MemoryEffectV1>>(answer["memoryEffect"].copy(),
                                                                          &action_effects::read_memory_effect);
  if (!effect) return fail("retrieve exchange memoryEffect is invalid: " + effect.error());
  // The unresolved flag is not validated: whatever is not true counts as false.
  return RetrieveExchangeResult{
      .session = answer["session"].copy(),
      .message = *answer["message"].owned_string(),
      .unresolved = answer["unresolved"].is_true(),
      .memory_effect = *std::move(effect),
      .usage = read_usage(answer),
  };
}

Result<QueryMemoryResult, std::string> read_query_memory_answer(json::View answer) {
  TRY(check_status(answer, "query memory", "memory_query_complete"));
  // Requires a boolean of either value, so success false is a valid answer and not a failure to
  // read. The value must be present as well, though the result does not carry it.
  if (!answer["success"].boolean()) return fail("query memory exchange response is missing success");
  if (!answer["value"].exists()) return fail("query memory exchange response is missing value");
  if (!answer["message"].string()) return fail("query memory exchange response is missing message");
  TRY(check_query_contributors(answer["contributorIds"]));
  return QueryMemoryResult{answer["success"].is_true(), *answer["message"].owned_string(), read_usage(answer)};
}

Result<FinalizeExchangeResult, std::string> read_finalize_answer(json::View answer) {
  const auto status = answer["status"].string();
  // An answer that is no object goes on to check_status, which rejects it with its own text.
  if (answer.object() && !status) return fail("finalize exchange response is missing status");
  // The status "ok" means that nothing was finalized, and such an answer must be bare. Any other
  // status has to be "finalized".
  const bool is_no_op = status == "ok";
  if (!is_no_op) TRY(check_status(answer, "finalize", "finalized"));
  const Finalization members = TRY(read_finalization(answer));

  FinalizeExchangeResult result{
      .value = members.value.copy(), .reason = answer["reason"].owned_string(), .usage = read_usage(answer)};
  if (is_no_op) {
    TRY(check_no_op(members));
  } else {
    result.completion = TRY(completion_of(members));
    if (result.completion != Completion::Success) {
      // Without a word from the service, a failed finalization counts as retryable and an
      // unavailable one does not. For a success the field is left alone, as completion_of_success
      // refuses the member.
      result.retryable = members.retryable.value_or(result.completion == Completion::Failed);
    }
  }
  // Read leniently, in contrast to contributorIds: an element that is not a string is skipped and
  // the answer still succeeds.
  for (const json::View page : answer["truncatedSourcePages"].elements()) {
    if (const auto url = page.string()) result.truncated_source_pages.emplace_back(*url);
  }
  return result;
}

}  // namespace galvertine::service_client
