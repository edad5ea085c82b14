// The plain text around an element, whose change shows that a drag did something: a slider's read-out, a list's order.
#pragma once

#include <string>
#include <vector>

#include "executor/page/page_calls.h"

namespace galvertine::executor {

// A few short texts, nearest first; none when the page cannot be asked.
Task<std::vector<std::string>> read_nearby_text(ExecutionContext& context, const BridgeReference& element);

class NearbyTextChanges {
 public:
  NearbyTextChanges(const std::vector<std::string>& before, const std::vector<std::string>& after);

  bool any() const { return !removed_.empty() || !added_.empty(); }

  // A sentence to append to a result, with a space before it.
  std::string summary() const;

 private:
  std::vector<std::string> removed_;
  std::vector<std::string> added_;
};

}  // namespace galvertine::executor
