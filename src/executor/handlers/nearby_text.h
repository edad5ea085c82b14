// The plain text around an element, whose change shows that a drag did something: a slider's read-out, a list's order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "executor/page/page_calls.h"

namespace galvertine::executor {

// A few short texts, nearest first. Nothing when they cannot be read: the page cannot be asked, or the element is no
// longer in it, and the texts around it are not known.
Task<std::optional<std::vector<std::string>>> read_nearby_text(ExecutionContext& context,
                                                               const BridgeReference& element);

// The texts that went and came. Texts that were not read on either side are not compared: none is said to have gone
// that the page may still show.
class NearbyTextChanges {
 public:
  NearbyTextChanges(const std::optional<std::vector<std::string>>& before,
                    const std::optional<std::vector<std::string>>& after);

  bool any() const { return !removed_.empty() || !added_.empty(); }

  // A sentence to append to a result, with a space before it.
  std::string summary() const;

 private:
  bool compared_ = false;
  std::vector<std::string> removed_;
  std::vector<std::string> added_;
};

}  // namespace galvertine::executor
