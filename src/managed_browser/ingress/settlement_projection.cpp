#include "managed_browser/ingress/settlement_projection.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include <fmt/format.h>

#include "base/text.h"
#include "managed_browser/ingress/event_names.h"

namespace galvertine::managed_browser {
namespace {

using Projection = IngressResult<json::Object>;

constexpr std::size_t kMaxInvalidatedNodeIds = 4096;
constexpr std::string_view kAnimationStarted = "Animation.animationStarted";

struct ScalarField {
  enum Presence { Optional, Required };

  std::string_view name;
  Presence presence = Optional;
};

// An event whose projection is a copy of some of its scalar members. Unused places have no name.
struct FieldList {
  std::string_view method;
  std::array<ScalarField, 4> fields;
};

constexpr ScalarField required(std::string_view name) {
  return {name, ScalarField::Required};
}

constexpr auto kFieldLists = std::to_array<FieldList>({
    {"Network.requestWillBeSent", {required("requestId"), {"loaderId"}, {"frameId"}, {"type"}}},
    {"Network.responseReceived", {required("requestId"), {"type"}}},
    {"Network.loadingFinished", {required("requestId")}},
    {"Network.loadingFailed", {required("requestId"), {"canceled"}}},
    {"Network.webSocketCreated", {required("requestId")}},
    {"Network.webSocketHandshakeResponseReceived", {required("requestId")}},
    {"Network.webSocketClosed", {required("requestId")}},
    {"Network.webTransportCreated", {required("transportId")}},
    {"Network.webTransportConnectionEstablished", {required("transportId")}},
    {"Network.webTransportClosed", {required("transportId")}},
    {"Page.frameDetached", {required("frameId"), {"reason"}}},
    {"Page.navigatedWithinDocument", {required("frameId"), {"navigationType"}}},
    {"Page.frameStartedLoading", {required("frameId")}},
    {"Page.frameStoppedLoading", {required("frameId")}},
    {"Page.lifecycleEvent", {required("frameId"), {"loaderId"}, required("name")}},
    {"DOM.characterDataModified", {required("nodeId")}},
    {"Animation.animationCreated", {required("id")}},
    {"Animation.animationCanceled", {required("id")}},
});

const FieldList* managed_event_field_list(std::string_view method) {
  const auto list = std::ranges::find(kFieldLists, method, &FieldList::method);
  return list != kFieldLists.end() ? &*list : nullptr;
}

IngressResult<void> copy_scalar(std::string_view method, json::View params, ScalarField field, json::Object& record) {
  const json::View member = params[field.name];
  const bool is_required = field.presence == ScalarField::Required;
  if (!member.exists()) {
    if (is_required) return fail(fmt::format("{} omitted {}", method, field.name));
  } else if (const auto text = member.string()) {
    if (is_required || !text->empty()) record[field.name] = TRY(check_identifier_bounds(*text, field.name));
  } else if (member.boolean().has_value() || member.number()) {
    record[field.name] = member.copy();
  } else {
    return fail(fmt::format("settlement field {} was not scalar", field.name));
  }
  return {};
}

Projection project_listed_fields(const FieldList& list, json::View params) {
  json::Object record;
  for (const ScalarField field : list.fields) {
    if (!field.name.empty()) TRY(copy_scalar(list.method, params, field, record));
  }
  if (list.method == "Network.requestWillBeSent" && params["redirectResponse"].exists()) {
    record["redirectResponse"] = json::Object();
  }
  return record;
}

IngressResult<std::uint64_t> require_number(std::string_view method, json::View object, std::string_view field) {
  const auto number = object[field].uint64();
  if (!number) return fail(fmt::format("{} omitted numeric {}", method, field));
  return *number;
}

Projection project_frame_navigation(json::View frame) {
  if (!frame.object()) return fail("Page.frameNavigated omitted frame");
  json::Object record;
  record["id"] = TRY(require_identifier_field(frame, "id"));
  for (const std::string_view field : {"parentId", "loaderId"}) {
    json::set_if_present(record, field, TRY(optional_identifier_field(frame, field)));
  }
  return json::Object{{"frame", std::move(record)}};
}

Projection project_attribute_change(std::string_view method, json::View params) {
  const std::uint64_t node_id = TRY(require_number(method, params, "nodeId"));
  // The page chooses the name, and it is not kept, so no bound applies to it.
  const std::string_view name = TRY(require_string_field(params, "name"));
  const bool moves = base::equals_ignoring_ascii_case(name, "style") || base::equals_ignoring_ascii_case(name, "class");
  return json::Object{{"nodeId", node_id}, {"motionAttribute", moves}};
}

Projection project_node_removal(std::string_view method, json::View params) {
  const std::uint64_t parent_id = TRY(require_number(method, params, "parentNodeId"));
  const std::uint64_t node_id = TRY(require_number(method, params, "nodeId"));
  return json::Object{{"parentNodeId", parent_id}, {"nodeId", node_id}};
}

Projection project_node_insertion(std::string_view method, json::View params, EventOrigin origin) {
  const std::uint64_t parent_id = TRY(require_number(method, params, "parentNodeId"));
  const json::View node = params["node"];
  if (!node.object()) return fail("DOM.childNodeInserted omitted node");
  const bool is_direct = origin == EventOrigin::SubscribedSession;
  if (is_direct && !node["nodeType"].exists()) return fail("DOM.childNodeInserted omitted nodeType");
  const std::uint64_t node_id = TRY(require_number(method, node, "nodeId"));
  if (is_direct && !node["nodeType"].uint64()) return fail("DOM.childNodeInserted nodeType was not numeric");
  const std::uint64_t node_type = TRY(require_number(method, node, "nodeType"));
  return json::Object{{"parentNodeId", parent_id}, {"nodeId", node_id}, {"nodeType", node_type}};
}

// A list that cannot be trusted becomes the empty one, which stands for "some nodes".
json::Object project_style_invalidation(json::View params) {
  const std::span<const json::Value> ids = params["nodeIds"].elements();
  const bool is_usable = ids.size() <= kMaxInvalidatedNodeIds &&
                         std::ranges::all_of(ids, [](json::View id) { return id.uint64().value_or(0) >= 1; });
  return json::Object{{"nodeIds", is_usable ? json::array_of(ids) : json::Array()}};
}

Projection project_animation_source(json::View source) {
  if (!source.object()) return fail("Animation.animationStarted source was not an object");
  // JSON has no infinity, so Chrome leaves the count of an endless animation out. Older versions write null.
  const json::View iterations = source["iterations"];
  if (iterations.has_value() && iterations.number().value_or(-1) < 0) {
    return fail("Animation.animationStarted iterations was not nonnegative numeric");
  }
  json::Object record{{"infinite", !iterations.has_value()}};
  if (const json::View node = source["backendNodeId"]; node.exists()) {
    if (!node.number()) return fail("Animation.animationStarted backendNodeId was not numeric");
    record["backendNodeId"] = node.copy();
  }
  return record;
}

Projection project_animation_start(json::View animation) {
  if (!animation.object()) return fail("Animation.animationStarted omitted animation");
  json::Object record;
  record["id"] = TRY(require_identifier_field(animation, "id"));
  if (animation["source"].exists()) record["source"] = TRY(project_animation_source(animation["source"]));
  return json::Object{{"animation", std::move(record)}};
}

}  // namespace

bool has_settlement_projection(std::string_view method) {
  return method.starts_with("DOM.") || method.starts_with("CSS.") || method == kFrameNavigated ||
         method == kAnimationStarted || managed_event_field_list(method) != nullptr;
}

Projection project_settlement_event(std::string_view method, json::View params, EventOrigin origin) {
  if (method == kFrameNavigated) return project_frame_navigation(params["frame"]);
  if (method == "DOM.attributeModified" || method == "DOM.attributeRemoved") {
    return project_attribute_change(method, params);
  }
  if (method == "DOM.childNodeInserted") return project_node_insertion(method, params, origin);
  if (method == "DOM.childNodeRemoved") return project_node_removal(method, params);
  if (method == "DOM.inlineStyleInvalidated") return project_style_invalidation(params);
  if (method == kAnimationStarted) return project_animation_start(params["animation"]);
  if (const FieldList* list = managed_event_field_list(method)) return project_listed_fields(*list, params);
  return json::Object();
}

}  // namespace galvertine::managed_browser
