// DOM nodes as Chrome names them across CDP sessions.
#pragma once

#include <cstdint>
#include <set>

namespace galvertine::page_settle {

using BackendNodeId = std::int64_t;
using NodeSet = std::set<BackendNodeId>;

}  // namespace galvertine::page_settle
