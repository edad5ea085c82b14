#include "service_client/answers/partial_retrieval.h"

#include <fmt/format.h>

#include "base/string_map.h"
#include "base/text.h"

namespace galvertine::service_client {
namespace {

auto record_fault(std::string_view key, std::string_view complaint) {
  return fail(fmt::format("partial_retrieval record {} {}", key, complaint));
}

Checked<base::StringSet> require_record_field_list(json::View record, std::string_view key) {
  if (!record[key].array()) return record_fault(key, "must be an array");
  base::StringSet names;
  for (const json::View name : record[key].elements()) {
    if (base::is_blank(name.string_or(""))) return record_fault(key, "must contain only non-empty strings");
    names.emplace(*name.string());
  }
  if (names.size() < record[key].elements().size()) return record_fault(key, "must contain unique field names");
  return names;
}

// Gives the record's contributor.
Checked<std::string> validate_partial_record(json::View record) {
  if (!record.object()) return fail("partial_retrieval records must be objects");
  if (const auto unknown = first_unknown_key(
          record, {"data", "schemaId", "schemaName", "contributorId", "missingFields", "conflictedFields"})) {
    return fail(fmt::format("unsupported partial_retrieval record field {}", *unknown));
  }
  for (const std::string_view key : {"contributorId", "schemaId", "schemaName"}) {
    if (base::is_blank(record[key].string_or(""))) return record_fault(key, "must be a non-empty string");
  }
  const base::StringSet missing = TRY(require_record_field_list(record, "missingFields"));
  const base::StringSet conflicted = TRY(require_record_field_list(record, "conflictedFields"));

  const json::Object* data = record["data"].object();
  if (!data) return record_fault("data", "must be an object");
  for (const json::Member* member : json::sorted_members(*data)) {
    const std::string_view name = member->key();
    if (name.starts_with('$') || missing.contains(name) || conflicted.contains(name)) {
      return record_fault("data", fmt::format("cannot expose private, missing, or conflicted field {}", name));
    }
  }
  return *record["contributorId"].owned_string();
}

Checked<> validate_counts(json::View data, std::size_t record_count) {
  const auto total = data["totalRecordCount"].uint64();
  if (!total) return fail("partial_retrieval totalRecordCount must be an integer");
  if (*total < record_count) return fail("partial_retrieval totalRecordCount cannot be smaller than returned records");
  const auto truncated = data["truncated"].boolean();
  if (!truncated) return fail("partial_retrieval truncated must be a boolean");
  if (*truncated != (record_count < *total)) {
    return fail("partial_retrieval truncated must agree with totalRecordCount");
  }
  return {};
}

}  // namespace

Checked<> validate_partial_retrieval(json::View data, const std::vector<std::string>& contributor_ids) {
  if (!data.object()) return fail("non-null error data must be a partial_retrieval object");
  if (const auto unknown = first_unknown_key(data, {"kind", "records", "truncated", "totalRecordCount"})) {
    return fail(fmt::format("unsupported partial_retrieval field {}", *unknown));
  }
  if (data["kind"].string() != "partial_retrieval") return fail("non-null error data must have kind partial_retrieval");
  const json::Array* records = data["records"].array();
  if (!records) return fail("partial_retrieval records must be an array");
  if (records->empty()) return fail("partial_retrieval records cannot be empty");

  std::vector<std::string> record_ids;
  for (const json::Value& record : *records) record_ids.push_back(TRY(validate_partial_record(record)));
  if (record_ids != contributor_ids) return fail("partial_retrieval record IDs must exactly match contributorIds");
  return validate_counts(data, records->size());
}

}  // namespace galvertine::service_client
