#include <gmock/gmock.h>

#include "base/overloaded.h"
#include "base/text.h"
#include "json/parse.h"
#include "json/writer.h"
#include "managed_browser/events/settlement_routing.h"
#include "managed_browser/ingress/child_message.h"
#include "managed_browser/ingress/event_names.h"
#include "managed_browser/ingress/event_projection.h"

namespace galvertine::managed_browser {
namespace {

using ::testing::StartsWith;

// The path and what was kept, "dropped", or the failure.
std::string describe(const IngressResult<std::optional<ManagedEvent>>& event) {
  if (!event) return event.error();
  if (!*event) return "dropped";
  std::string text;
  for (const std::string& id : (*event)->path) text += id + "/";
  return text + base::match((*event)->body,
                            [](const AttachedTargetRecord& target) {
                              return fmt::format("attached {} {} {} {}{}{}", target.session_id, target.target_id,
                                                 target.type, target.browser_context_id.value_or("-"),
                                                 target.waiting_for_debugger ? " paused" : "",
                                                 target.severed_from_opener ? " severed" : "");
                            },
                            [](const DetachedTarget& target) { return "detached " + target.session_id; },
                            [](const ChildResponse& response) {
                              return fmt::format("{} {}", response.command_id,
                                                 response.error ? cdp_error_text(*response.error) : "ok");
                            },
                            [](const SettlementEvent& settlement) { return json::to_string(settlement.params); });
}

// "@" stands for a text one byte over the identifier bound.
std::string expand(std::string_view text) {
  return base::replace_all(text, "@", std::string(kMaxIdentifierBytes + 1, 'x'));
}

std::string project(std::string_view method, std::string_view params) {
  const json::Value args = json::parse(fmt::format(R"([{},"ignored"])", expand(params))).value();
  return describe(project_managed_cdp_event(method, args));
}

std::string project_child(std::string_view text) {
  return describe(parse_child_cdp_message(expand(text)));
}

std::string notification(std::string_view method, std::string_view params) {
  return fmt::format(R"({{"method":"{}","params":{}}})", method, params);
}

std::string wrapped(std::string_view session, std::string_view message) {
  return notification(kReceivedMessageFromTarget,
                      json::to_string(json::Object{{"sessionId", session}, {"message", message}}));
}

struct Case {
  std::string_view method;
  std::string_view params;
  std::string_view expected;
};

TEST(Ingress, ProjectsSettlementEventsAlikeForASessionAndItsChildren) {
  const Case cases[] = {
      {"Network.requestWillBeSent",
       R"({"requestId":"1","loaderId":"","type":"Fetch","request":{"headers":{"constructor":"x"}},"redirectResponse":null})",
       R"({"redirectResponse":{},"requestId":"1","type":"Fetch"})"},
      {"Network.responseReceived", R"({"type":"XHR"})", "Network.responseReceived omitted requestId"},
      {"Network.responseReceived", R"({"requestId":""})", "managed CDP field requestId exceeded identifier bounds"},
      {"Network.responseReceived", R"({"requestId":"1","type":"@"})",
       "managed CDP field type exceeded identifier bounds"},
      {"Network.loadingFailed", R"({"requestId":7,"canceled":false})", R"({"canceled":false,"requestId":7})"},
      {"Network.loadingFailed", R"({"requestId":"1","canceled":null})", "settlement field canceled was not scalar"},
      {"Page.lifecycleEvent", R"({"frameId":"f"})", "Page.lifecycleEvent omitted name"},
      {"Page.frameNavigated", R"({"frame":{"id":"f","parentId":"","loaderId":"l","url":"@"}})",
       R"({"frame":{"id":"f","loaderId":"l"}})"},
      {"Page.frameNavigated", R"({"frame":{"id":"f","parentId":null}})", "managed CDP field parentId was not a string"},
      {"Page.frameNavigated", R"({"frame":{"id":1}})", "managed CDP event omitted id"},
      {"Page.frameNavigated", "{}", "Page.frameNavigated omitted frame"},
      {"DOM.attributeModified", R"({"nodeId":3,"name":"STYLE","value":"v"})", R"({"motionAttribute":true,"nodeId":3})"},
      {"DOM.attributeRemoved", R"({"nodeId":3,"name":"class@"})", R"({"motionAttribute":false,"nodeId":3})"},
      {"DOM.attributeRemoved", R"({"nodeId":3.0,"name":"a"})", "DOM.attributeRemoved omitted numeric nodeId"},
      {"DOM.attributeRemoved", R"({"nodeId":3})", "managed CDP event omitted name"},
      {"DOM.childNodeInserted", R"({"parentNodeId":1,"node":{"nodeId":2,"nodeType":3,"nodeValue":"secret"}})",
       R"({"nodeId":2,"nodeType":3,"parentNodeId":1})"},
      {"DOM.childNodeInserted", R"({"parentNodeId":1})", "DOM.childNodeInserted omitted node"},
      {"DOM.childNodeRemoved", R"({"parentNodeId":1,"nodeId":2})", R"({"nodeId":2,"parentNodeId":1})"},
      {"DOM.childNodeRemoved", R"({"parentNodeId":-1})", "DOM.childNodeRemoved omitted numeric parentNodeId"},
      {"DOM.inlineStyleInvalidated", R"({"nodeIds":[1,2]})", R"({"nodeIds":[1,2]})"},
      {"DOM.inlineStyleInvalidated", R"({"nodeIds":[3,0]})", R"({"nodeIds":[]})"},
      {"Animation.animationStarted", R"({"animation":{"id":"a","name":"n"}})", R"({"animation":{"id":"a"}})"},
      {"Animation.animationStarted", R"({"animation":{"id":"a","source":{"backendNodeId":4}}})",
       R"({"animation":{"id":"a","source":{"backendNodeId":4,"infinite":true}}})"},
      {"Animation.animationStarted", R"({"animation":{"id":"a","source":{"iterations":0}}})",
       R"({"animation":{"id":"a","source":{"infinite":false}}})"},
      {"Animation.animationStarted", R"({"animation":{"id":"a","source":{"iterations":null}}})",
       R"({"animation":{"id":"a","source":{"infinite":true}}})"},
      {"Animation.animationStarted", R"({"animation":{"id":"a","source":{"iterations":-1}}})",
       "Animation.animationStarted iterations was not nonnegative numeric"},
      {"Animation.animationStarted", R"({"animation":{"id":"a","source":null}})",
       "Animation.animationStarted source was not an object"},
      {"CSS.styleSheetAdded", R"({"header":{"sourceURL":"@"}})", "{}"},
  };
  for (const auto& [method, params, expected] : cases) {
    EXPECT_EQ(project(method, params), expected) << method << params;
    EXPECT_EQ(project_child(notification(method, params)), expected) << method << params;
  }
}

TEST(Ingress, WordsAMissingNodeTypeByWhereTheEventCameFrom) {
  constexpr std::string_view kMethod = "DOM.childNodeInserted";
  constexpr std::string_view kMissing = R"({"parentNodeId":1,"node":{"nodeId":2}})";
  EXPECT_EQ(project(kMethod, kMissing), "DOM.childNodeInserted omitted nodeType");
  EXPECT_EQ(project(kMethod, R"({"parentNodeId":1,"node":{"nodeId":2,"nodeType":"1"}})"),
            "DOM.childNodeInserted nodeType was not numeric");
  EXPECT_EQ(project_child(notification(kMethod, kMissing)), "DOM.childNodeInserted omitted numeric nodeType");
}

TEST(Ingress, KeepsIdentifiersAndNodeListsUpToTheirBounds) {
  const std::string longest(kMaxIdentifierBytes, 's');
  EXPECT_EQ(project(kDetachedFromTarget, fmt::format(R"({{"sessionId":"{}"}})", longest)), "detached " + longest);

  const auto node_ids = [](std::size_t count) {
    return json::to_string(json::Object{{"nodeIds", json::Array(count, 1)}});
  };
  EXPECT_EQ(project("DOM.inlineStyleInvalidated", node_ids(4096)), node_ids(4096));
  EXPECT_EQ(project("DOM.inlineStyleInvalidated", node_ids(4097)), node_ids(0));
}

TEST(Ingress, ChecksTheTargetEventsOfASubscribedSession) {
  const auto attachment = [](std::string_view info, std::string_view waiting = "true") {
    return project(
        kAttachedToTarget,
        fmt::format(R"({{"sessionId":"s","targetInfo":{{"targetId":"t","type":"page"{}}},"waitingForDebugger":{}}})",
                    info, waiting));
  };
  EXPECT_EQ(attachment(R"(,"browserContextId":"c","canAccessOpener":false)"), "attached s t page c paused");
  EXPECT_EQ(attachment(R"(,"browserContextId":"")", "false"), "attached s t page -");
  EXPECT_EQ(attachment(R"(,"openerId":"o","canAccessOpener":false)"), "attached s t page - paused severed");
  EXPECT_EQ(attachment(R"(,"openerId":"o","canAccessOpener":true)"), "attached s t page - paused");
  EXPECT_EQ(attachment(R"(,"browserContextId":1)"), "managed CDP field browserContextId was not a string");
  EXPECT_EQ(attachment("", R"("true")"), "Target.attachedToTarget omitted waitingForDebugger");

  const Case cases[] = {
      {kAttachedToTarget, R"({"sessionId":"s","targetInfo":null})", "Target.attachedToTarget omitted targetInfo"},
      {kDetachedFromTarget, R"({"sessionId":"@"})", "managed CDP field sessionId exceeded identifier bounds"},
      {kDetachedFromTarget, "[]", "bridge event payload must be an object"},
      {kReceivedMessageFromTarget, R"({"sessionId":"s","message":"{\"id\":1,\"result\":{}}"})", "s/1 ok"},
      {kReceivedMessageFromTarget, R"({"sessionId":"s","message":"{\"method\":\"Log.entryAdded\"}"})", "dropped"},
      {kReceivedMessageFromTarget, R"({"sessionId":"s"})", "Target.receivedMessageFromTarget omitted message"},
      {"Runtime.consoleAPICalled", "{}", "unsupported managed CDP event at ingress: Runtime.consoleAPICalled"},
  };
  for (const auto& [method, params, expected] : cases) EXPECT_EQ(project(method, params), expected) << params;
  EXPECT_EQ(describe(project_managed_cdp_event(kDetachedFromTarget, json::View())),
            "bridge event args must be an array");
}

TEST(ChildMessage, ReadsRepliesAndNestedTargetEvents) {
  const std::string_view kAmbiguous = "child CDP response must contain exactly one of result or error";
  const std::pair<std::string, std::string_view> cases[] = {
      {R"({"id":7,"result":{"root":{}},"method":"ignored"})", "7 ok"},
      {R"({"id":7,"error":{"message":"No: Another locale override is already in effect."}})",
       "7 child-cdp-error:locale-already-set"},
      {R"({"id":7,"error":"text","result":null})", "7 child-cdp-error:other"},
      {R"({"id":7,"result":null})", kAmbiguous},
      {R"({"id":7,"result":{},"error":{}})", kAmbiguous},
      {R"({"id":-1,"result":{}})", "malformed child CDP JSON: "},
      {"{}", "child CDP notification omitted method"},
      {R"({"method":"DOM.documentUpdated"})", "{}"},
      {notification("DOM.documentUpdated", "[]"), "malformed nested settlement event: "},
      {notification(kAttachedToTarget, R"({"sessionId":"s","waitingForDebugger":true,
          "targetInfo":{"targetId":"t","type":"worker","browserContextId":null}})"),
       "attached s t worker - paused"},
      {notification(kAttachedToTarget, R"({"sessionId":"","waitingForDebugger":true,
          "targetInfo":{"targetId":"@","type":"worker"}})"),
       "managed CDP field targetId exceeded identifier bounds"},
      {notification(kAttachedToTarget, "{}"), "malformed nested attachment: "},
      {notification(kDetachedFromTarget, "{}"), "malformed nested detachment: "},
      {notification(kReceivedMessageFromTarget, "{}"), "malformed nested child message: "},
      {wrapped("a", wrapped("b", notification(kDetachedFromTarget, R"({"sessionId":"c"})"))), "a/b/detached c"},
      {wrapped("a", "not JSON"), "malformed child CDP JSON: "},
      {wrapped("", notification("Network.dataReceived", "{}")), "dropped"},
      {wrapped("", R"({"id":1,"result":{}})"), "managed CDP field sessionId exceeded identifier bounds"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_THAT(project_child(text), StartsWith(std::string(expected))) << text;
}

TEST(ChildMessage, SurvivesDeepTreesAndCutSurrogatesButNotEndlessWrapping) {
  const std::string tree = std::string(400, '[') + std::string(400, ']');
  EXPECT_EQ(project_child(notification("DOM.setChildNodes", fmt::format(R"({{"nodes":{},"text":"\ud83d"}})", tree))),
            "{}");

  const std::string message = wrapped("s", R"({"id":1,"result":{}})");
  EXPECT_EQ(describe(parse_child_cdp_message(message, kMaxChildMessageLevels - 2)), "s/1 ok");
  EXPECT_EQ(describe(parse_child_cdp_message(message, kMaxChildMessageLevels - 1)),
            "nested Target.receivedMessageFromTarget depth exceeded");
}

TEST(SettlementParams, NameRedirectsAndTransportsAsTheCoordinatorDoes) {
  EXPECT_EQ(json::to_string(project_settlement_params({{"requestId", "1"}, {"redirectResponse", json::Object()}})),
            R"({"redirected":true,"requestId":"1"})");
  EXPECT_EQ(json::to_string(project_settlement_params({{"transportId", "t"}})), R"({"identifier":"t"})");
}

}  // namespace
}  // namespace galvertine::managed_browser
