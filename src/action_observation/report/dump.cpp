#include "action_observation/report/dump.h"

#include <fcntl.h>

#include "base/environment.h"
#include "base/file_descriptor.h"
#include "base/text.h"
#include "json/parse.h"

namespace galvertine::action_observation {
namespace {

// Enough for the deepest tree of described nodes, which takes two levels a node.
constexpr std::size_t kMaxLineDepth = 512;
constexpr mode_t kFileMode = 0666;

// Unlike the wire form, the dump has null for a missing paint, and leaves out the missing members of one.
void respell_target_state(json::Object& state) {
  state.emplace("relationships", nullptr);
  json::Object* const paint = state["paint"].if_object();
  if (!paint) return;
  for (auto member = paint->begin(); member != paint->end();) {
    member = member->value().is_null() ? paint->erase(member) : member + 1;
  }
}

void respell_observation(json::Value& observation) {
  for (json::Value& action : observation.at("actions").as_array()) {
    for (const std::string_view key : {"targetBefore", "targetAfter"}) {
      if (json::Value* state = action.as_object().if_contains(key)) respell_target_state(state->as_object());
    }
  }
  for (json::Value& record : observation.at("records").as_array()) {
    if (record.at("type") == "scroll") record.as_object().emplace("viewport", nullptr);
  }
}

// The writer sorts the keys of dynamic values, so the wire form is read back into one.
std::optional<std::string> dump_line(const SealedObservation& sealed) {
  const std::string wire_form = json::to_string([&](json::Writer& writer) {
    writer.begin_object()
        .member("baseline", sealed.baseline)
        .member("decisionId", sealed.observation.decision_id)
        .member("observation", sealed.observation)
        .member("traceId", sealed.observation.run_id)
        .end_object();
  });
  auto line = json::parse(wire_form, {.max_depth = kMaxLineDepth});
  if (!line) return std::nullopt;
  respell_observation(line->at("observation"));
  return json::to_string(*line) + '\n';
}

}  // namespace

std::optional<std::string> dump_path() {
  auto path = base::environment_variable("GALVERTINE_SHADOW_OBS_DUMP");
  return path && !path->empty() && base::is_valid_utf8(*path) ? path : std::nullopt;
}

void append_dump_line(const std::string& path, const SealedObservation& sealed) {
  const auto line = dump_line(sealed);
  if (!line) return;
  const base::FileDescriptor file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kFileMode));
  if (file) static_cast<void>(base::write_all(file.get(), *line));
}

}  // namespace galvertine::action_observation
