// The data that a failed finalization may still carry: the records that were retrieved, one for each contributor, and
// the count of all that matched. A record may not show a field that is private, missing or in conflict.
#pragma once

#include <string>
#include <vector>

#include "service_client/answers/member_rules.h"

namespace galvertine::service_client {

Checked<> validate_partial_retrieval(json::View data, const std::vector<std::string>& contributor_ids);

}  // namespace galvertine::service_client
