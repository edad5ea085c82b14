/*
 * Turns a memory effect into and out of JSON. Reading goes through two constant record tables,
 * with the table for the counts handed to the "fields" entry of the outer one. Writing has two
 * routes: one streams members through a writer, the other builds an object in memory that adds a
 * kind.
 */
#include "action_effects/memory_effect.h"

#include "json/record.h"

namespace galvertine::action_effects {
namespace {

using json::field;

// clang-format off
constexpr auto kFieldCounts = json::strict_record<MemoryFieldCounts>("MemoryFieldCounts",
    field("present", &MemoryFieldCounts::present),
    field("total",   &MemoryFieldCounts::total));

constexpr auto kMemoryEffect = json::strict_record<MemoryEffectV1>("MemoryEffectV1",
    field("added",      &MemoryEffectV1::added),
    field("total",      &MemoryEffectV1::total),
    field("recordKind", &MemoryEffectV1::record_kind),
    field("fields",     &MemoryEffectV1::fields, kFieldCounts));
// clang-format on

}  // namespace

json::ReadResult<MemoryEffectV1> read_memory_effect(const json::Value& value) {
  return kMemoryEffect(value);
}

void write_json(json::Writer& writer, const MemoryFieldCounts& counts) {
  writer.begin_object().member("present", counts.present).member("total", counts.total).end_object();
}

// "fields" is passed on even when the map is empty, unlike in `service_effect`.
void write_json(json::Writer& writer, const MemoryEffectV1& effect) {
  writer.begin_object()
      .member("added", effect.added)
      .member("total", effect.total)
      .member("recordKind", effect.record_kind)
      .member("fields", effect.fields)
      .end_object();
}

json::Object service_effect(const MemoryEffectV1& effect) {
  json::Object object{
      {"kind", "memory"}, {"added", effect.added}, {"total", effect.total}, {"recordKind", effect.record_kind}};
  // Returns before the lookup below, because `object["fields"]` would itself insert the member.
  // With counts {present 1, total 2} under "a", the result gains "fields": {"a": {"present": 1,
  // "total": 2}}.
  if (effect.fields.empty()) return object;
  json::Object& fields = object["fields"].emplace_object();
  for (const auto& [name, counts] : effect.fields) {
    fields[name] = json::Object{{"present", counts.present}, {"total", counts.total}};
  }
  return object;
}

}  // namespace galvertine::action_effects
