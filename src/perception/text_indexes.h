// The texts by which the decision service searches a page. Both are best effort: any failure gives nothing.
#pragma once

#include <optional>

#include "async/task.h"
#include "json/value.h"
#include "page_bridge/page_bridge.h"

namespace galvertine::perception {

// Every text that could name one of the elements, by selector: {flat, sources, ownerNames, neighborLabels}.
Task<std::optional<json::Object>> collect_search_bundle(const page_bridge::PageBridge& page,
                                                        const json::Array& elements);

// The page's visible texts and control values with their boxes. Nothing when there are none.
Task<std::optional<json::Array>> collect_page_text_index(const page_bridge::PageBridge& page);

}  // namespace galvertine::perception
