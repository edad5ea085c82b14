// Where recorded events go: the log files in the runtime, a list in a test.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"
#include "logging/log.h"

namespace galvertine::logging {

struct SpanRecord {
  std::string name;
  json::Object fields;
};

// Fields keep the order in which they were given.
struct Event {
  base::WallTime time;
  Severity severity;
  std::string target;
  std::string message;
  json::Object fields;
  std::vector<SpanRecord> spans;  // outermost first
};

class Sink {
 public:
  virtual ~Sink() = default;

  // Called on the thread that logs, for each event that the current level lets through.
  virtual void record(const Event& event) = 0;
};

// The sink must live until it is replaced. While there is none, nothing is recorded.
void install_sink(Sink* sink);

}  // namespace galvertine::logging
