// The events that the managed browser subscribes to: CDP events, and the end of the browser.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace galvertine::managed_browser {

inline constexpr std::string_view kAttachedToTarget = "Target.attachedToTarget";
inline constexpr std::string_view kDetachedFromTarget = "Target.detachedFromTarget";
inline constexpr std::string_view kReceivedMessageFromTarget = "Target.receivedMessageFromTarget";
inline constexpr std::string_view kFrameNavigated = "Page.frameNavigated";
inline constexpr std::string_view kFrameDetached = "Page.frameDetached";
inline constexpr std::string_view kDocumentUpdated = "DOM.documentUpdated";
// Playwright's, not CDP's: the SDK's Browser emits it once its connection to Chrome has ended, however that came about.
inline constexpr std::string_view kBrowserDisconnected = "disconnected";

inline constexpr auto kTracingEvents =
    std::to_array<std::string_view>({"Tracing.dataCollected", "Tracing.tracingComplete", "Tracing.bufferUsage"});

// What page settlement listens to, in the order in which a session is subscribed.
inline constexpr auto kSettlementEvents = std::to_array<std::string_view>({
    "Network.requestWillBeSent",
    "Network.responseReceived",
    "Network.loadingFinished",
    "Network.loadingFailed",
    "Network.webSocketCreated",
    "Network.webSocketHandshakeResponseReceived",
    "Network.webSocketClosed",
    "Network.webTransportCreated",
    "Network.webTransportConnectionEstablished",
    "Network.webTransportClosed",
    kFrameNavigated,
    kFrameDetached,
    "Page.navigatedWithinDocument",
    "Page.frameStartedLoading",
    "Page.frameStoppedLoading",
    "Page.lifecycleEvent",
    kDocumentUpdated,
    "DOM.setChildNodes",
    "DOM.childNodeInserted",
    "DOM.childNodeRemoved",
    "DOM.attributeModified",
    "DOM.attributeRemoved",
    "DOM.characterDataModified",
    "DOM.shadowRootPushed",
    "DOM.shadowRootPopped",
    "DOM.distributedNodesUpdated",
    "DOM.inlineStyleInvalidated",
    "CSS.styleSheetAdded",
    "CSS.styleSheetRemoved",
    "CSS.styleSheetChanged",
    "CSS.fontsUpdated",
    "CSS.mediaQueryResultChanged",
    "CSS.pseudoElementAdded",
    "CSS.pseudoElementRemoved",
    "Animation.animationCreated",
    "Animation.animationStarted",
    "Animation.animationCanceled",
});

constexpr bool is_settlement_event(std::string_view method) {
  return std::ranges::find(kSettlementEvents, method) != kSettlementEvents.end();
}

// What a managed subscription may be made for: target events, tracing events and the settlement events.
constexpr bool is_managed_subscription_event(std::string_view method) {
  return method == kAttachedToTarget || method == kDetachedFromTarget || method == kReceivedMessageFromTarget ||
         method == kBrowserDisconnected || std::ranges::find(kTracingEvents, method) != kTracingEvents.end() ||
         is_settlement_event(method);
}

// The settlement events that also tell the trace broker which context owns a frame.
constexpr bool is_frame_ownership_event(std::string_view method) {
  return method == kFrameNavigated || method == kFrameDetached;
}

}  // namespace galvertine::managed_browser
