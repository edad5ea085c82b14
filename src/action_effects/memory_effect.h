// What a retrieve exchange added to the service's memory, as the service reports it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "json/read.h"
#include "json/writer.h"

namespace galvertine::action_effects {

struct MemoryFieldCounts {
  std::uint64_t present = 0;
  std::uint64_t total = 0;
};

struct MemoryEffectV1 {
  std::uint64_t added = 0;
  std::uint64_t total = 0;
  std::string record_kind;
  std::map<std::string, MemoryFieldCounts> fields;
};

json::ReadResult<MemoryEffectV1> read_memory_effect(const json::Value& value);

// The form that an observation carries: the members in the order they are read.
void write_json(json::Writer& writer, const MemoryFieldCounts& counts);
void write_json(json::Writer& writer, const MemoryEffectV1& effect);

// The form that the action history keeps: {kind: "memory", added, total, recordKind}, and "fields" when there are any.
json::Object service_effect(const MemoryEffectV1& effect);

}  // namespace galvertine::action_effects
