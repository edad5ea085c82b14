// The optional diagnostic file with one JSON line for each sealed batch. Nothing reads it back.
#pragma once

#include <optional>
#include <string>

#include "action_effects/sealed_observation.h"

namespace galvertine::action_observation {

using action_effects::SealedObservation;

// The file that GALVERTINE_SHADOW_OBS_DUMP names, if any.
std::optional<std::string> dump_path();

// Appends {baseline, decisionId, observation, traceId}, with the keys of every object in ascending order. It blocks,
// and ignores every failure.
void append_dump_line(const std::string& path, const SealedObservation& sealed);

}  // namespace galvertine::action_observation
