// What the agent knows of the page in one iteration. It never changes, so a page that has not changed either is
// described to the service again from the same object.
#pragma once

#include <string>

#include "executor/perceived_places.h"
#include "json/value.h"

namespace galvertine::agent {

struct Perception {
  // All of the request's "perception" but the agent's "state" and the snapshot.
  json::Object members;
  std::string url;
  // Of the elements that the service was told of.
  executor::PerceivedPlaces places;
};

}  // namespace galvertine::agent
