// The texts by which the decision service searches a page. Both are best effort: any failure gives nothing.
#pragma once

#include <optional>

#include "async/task.h"
#include "json/value.h"
#include "page_bridge/page_bridge.h"

namespace galvertine::perception {

struct TextIndexes {
  // Every text that could name one of the elements, by selector: {flat, sources, ownerNames, neighborLabels}.
  std::optional<json::Object> search_bundle;
  // The page's visible texts and control values with their boxes. Nothing when there are none.
  std::optional<json::Array> page_text_index;
};

// The bundle for `elements`, then the page's index, each asked for in that order.
Task<TextIndexes> collect_text_indexes(const page_bridge::PageBridge& page, const json::Array& elements);

}  // namespace galvertine::perception
