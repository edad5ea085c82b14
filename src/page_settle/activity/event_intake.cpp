// What each CDP event means to a SettlementCoordinator.
#include <string>
#include <unordered_map>

#include "base/text.h"
#include "json/view.h"
#include "page_settle/activity/codes.h"
#include "page_settle/settlement_coordinator.h"

namespace galvertine::page_settle {
namespace {

// Held as a double count of microseconds, the unit of a trace event's `dur`, so 50ms becomes
// 50000.0 and compares directly with the JSON number.
constexpr std::chrono::duration<double, std::micro> kMinBusyTask = 50ms;

constexpr std::string_view kRequestStarted = "network.request-started";
constexpr std::string_view kLoadingFinished = "network.loading-finished";
constexpr std::string_view kLongLivedEstablished = "network.long-lived-established";
constexpr std::string_view kRequestIdMissing = "network.request-id-missing";
constexpr std::string_view kLifecycle = "page.lifecycle";
constexpr std::string_view kLiveRegionNoise = "page.live-region-noise";
constexpr std::string_view kAnimationNoise = "page.animation-noise";
constexpr std::string_view kAnimationObserved = "page.animation-observed";
constexpr std::string_view kBusyPeriod = "runtime.busy-period";

// The first of the members that is a string.
std::optional<std::string_view> first_string(std::initializer_list<json::View> members) {
  // The order of the list is the order of preference: when both `type` and `targetInfo.type` are
  // strings, attach_target gets the former.
  for (const json::View member : members) {
    if (const auto text = member.string()) return text;
  }
  return std::nullopt;
}

// Case is ignored, so "XHR" and "xhr" give the same state. Long-lived types are tested first: an
// EventSource of the main document becomes LongLivedPending, not DocumentFetchPending, and so does
// not outlive reset_document. A missing type arrives as "" and becomes Pending.
LedgerState initial_state(std::string_view resource_type, bool from_main_document) {
  const std::string type = base::to_ascii_lower(resource_type);
  if (type == "eventsource" || type == "websocket" || type == "media") return LedgerState::LongLivedPending;
  if (from_main_document && (type == "fetch" || type == "xhr")) return LedgerState::DocumentFetchPending;
  return LedgerState::Pending;
}

}  // namespace

// One event on its way into the coordinator.
class SettlementCoordinator::EventIntake {
 public:
  // An intake serves one event and keeps only a reference and views, so the coordinator, the
  // session key and the parameters must outlive it. The single `now` gives everything recorded for
  // one event the same instant.
  EventIntake(SettlementCoordinator& coordinator, std::string_view session, json::View params, base::Instant now)
      : coordinator_(coordinator), session_(session), params_(params), now_(now) {}

  void apply(std::string_view method) {
    const auto rule = rules().find(method);
    // A method without a rule is ignored: it changes no table and does not count as activity.
    if (rule == rules().end()) return;
    // The step goes first so that a Page.frameNavigated with a new loader begins its generation
    // before kNavigation is recorded.
    if (rule->second.step) (this->*rule->second.step)();
    if (!rule->second.activity.empty()) bump(rule->second.activity);
  }

 private:
  // An event first takes its step and then counts as activity. Either may be missing.
  struct Rule {
    void (EventIntake::*step)() = nullptr;
    // Left empty where the step decides for itself what to record: start_request records no
    // activity without a request id, and mutate records either a change or noise.
    std::string_view activity = {};
  };

  static const std::unordered_map<std::string_view, Rule>& rules() {
    using Self = EventIntake;
    // Built once, on the first call, and shared by all intakes. The keys are views, so they must
    // be literals or other text that lives as long as the program.
    static const std::unordered_map<std::string_view, Rule> kRules = {
        {"Target.attachedToTarget", {&Self::attach_target, code::kTargetAttached}},

        {"Network.requestWillBeSent", {&Self::start_request}},
        {"Network.responseReceived", {&Self::receive_response}},
        {"Network.loadingFinished", {&Self::end_request, kLoadingFinished}},
        {"Network.loadingFailed", {&Self::end_request, "network.loading-failed"}},
        {"Network.webSocketCreated", {&Self::open_socket, kRequestStarted}},
        {"Network.webSocketHandshakeResponseReceived", {&Self::establish_socket, kLongLivedEstablished}},
        {"Network.webSocketClosed", {&Self::end_request, kLoadingFinished}},
        {"Network.webTransportCreated", {&Self::open_transport, kRequestStarted}},
        {"Network.webTransportConnectionEstablished", {&Self::establish_transport, kLongLivedEstablished}},
        {"Network.webTransportClosed", {&Self::close_transport, kLoadingFinished}},

        {"Page.frameNavigated", {&Self::note_main_frame_navigation, code::kNavigation}},
        {"Page.frameStartedLoading", {.activity = kLifecycle}},
        {"Page.frameStoppedLoading", {.activity = kLifecycle}},
        {"Page.lifecycleEvent", {.activity = kLifecycle}},
        {"Page.navigatedWithinDocument", {.activity = kLifecycle}},
        {"Page.frameDetached", {&Self::detach_frame, code::kDomChanged}},

        {"DOM.documentUpdated", {&Self::reset_document, code::kDomChanged}},
        {"DOM.setChildNodes", {.activity = code::kDomChanged}},
        {"DOM.distributedNodesUpdated", {.activity = code::kDomChanged}},
        {"DOM.shadowRootPushed", {.activity = code::kDomChanged}},
        {"DOM.shadowRootPopped", {.activity = code::kDomChanged}},
        {"DOM.characterDataModified", {&Self::mutate<&Self::is_text_noise, kLiveRegionNoise>}},
        {"DOM.childNodeInserted", {&Self::mutate<&Self::is_insertion_noise, kLiveRegionNoise>}},
        {"DOM.childNodeRemoved", {&Self::mutate<&Self::is_removal_noise, kLiveRegionNoise>}},
        {"DOM.attributeModified", {&Self::mutate<&Self::is_attribute_noise, kAnimationNoise>}},
        {"DOM.attributeRemoved", {&Self::mutate<&Self::is_attribute_noise, kAnimationNoise>}},
        {"DOM.inlineStyleInvalidated", {&Self::mutate<&Self::all_nodes_noisy, kAnimationNoise>}},

        {"CSS.styleSheetAdded", {.activity = code::kCssomChanged}},
        {"CSS.styleSheetRemoved", {.activity = code::kCssomChanged}},
        {"CSS.styleSheetChanged", {.activity = code::kCssomChanged}},
        {"CSS.mediaQueryResultChanged", {.activity = code::kCssomChanged}},
        {"CSS.fontsUpdated", {.activity = code::kCssomChanged}},
        {"CSS.pseudoElementAdded", {.activity = code::kCssomChanged}},
        {"CSS.pseudoElementRemoved", {.activity = code::kCssomChanged}},

        {"Animation.animationCreated", {&Self::observe<kAnimationObserved>}},
        {"Animation.animationStarted", {&Self::start_animation, kAnimationObserved}},
        {"Animation.animationCanceled", {&Self::cancel_animation, kAnimationObserved}},

        {"Tracing.dataCollected", {&Self::project_trace_timers}},
        {"Tracing.traceEvents", {&Self::project_trace_timers}},
        {"Tracing.dataLossOccurred", {&Self::lose_trace_coverage}},
        {"Tracing.bufferUsage.overflow", {&Self::lose_trace_coverage}},
        {"Performance.longTaskApproximation", {&Self::approximate_long_task, kBusyPeriod}},

        {"Boundary.cssomChanged", {.activity = code::kCssomChanged}},
        {"Boundary.propertyChanged", {.activity = code::kPropertyChanged}},
        {"Boundary.listenerRegistryChanged", {.activity = code::kListenerRegistryChanged}},
        {"Boundary.animationChanged", {.activity = code::kAnimationChanged}},
        {"Boundary.animationNoise", {&Self::observe<kAnimationNoise>}},
        {"Boundary.coverageUnknown", {&Self::lose_boundary_coverage}},
    };
    return kRules;
  }

  void bump(std::string_view code) { coordinator_.record_activity(code, now_); }

  // The code is a template argument so that each instance fits the plain member pointer in Rule.
  // It is passed by reference because a string_view cannot be a template argument by value, so it
  // must name a constant with static storage.
  template <const std::string_view& kCode>
  void observe() {
    coordinator_.observe(kCode);
  }

  // False for every session until a page has attached. Until then mutate takes each mutation for a
  // change, and reset_document treats each document as one of a side session.
  bool on_main_session() const { return coordinator_.main_session_ == session_; }

  // ---- Targets and documents ----

  void attach_target() {
    const auto type = first_string({params_["type"], params_["targetInfo"]["type"]});
    // The first page to attach takes the place of the main session, and a page that attaches later
    // does not replace it.
    if (type == "page" && !coordinator_.main_session_) coordinator_.main_session_ = session_;
    if (type == "iframe") {
      coordinator_.oopif_sessions_.emplace(session_);
      coordinator_.observe(code::kOopifCoverageUnknown);
    } else {
      // Reached for every type but iframe, a missing one included, so a session that attaches
      // again as something else loses its mark as a frame.
      coordinator_.oopif_sessions_.erase(std::string(session_));
    }
  }

  void note_main_frame_navigation() {
    // A parent id marks a subframe. That ends only the step: the rule's kNavigation is still
    // recorded for it.
    if (params_["frame"]["parentId"].exists()) return;
    note_document_loader(first_string({params_["frame"]["loaderId"], params_["loaderId"]}));
  }

  // A new loader is a new main document. Until a page has attached, any session may be the main one.
  void note_document_loader(std::optional<std::string_view> loader_id) {
    if (coordinator_.main_session_ && !on_main_session()) return;
    // A document request and the later Page.frameNavigated can name the same loader. The second
    // finds it already stored and stops here, so one document does not begin two generations.
    if (!loader_id || coordinator_.main_loader_id_ == *loader_id) return;
    coordinator_.main_loader_id_ = *loader_id;
    // Whatever the old document left in flight will never be heard of again.
    coordinator_.network_.forget(SessionScope::only(session_));
    coordinator_.begin_generation(session_, now_);
    coordinator_.noise_.forget_all_churn();
    bump(code::kDocumentGeneration);
  }

  void reset_document() {
    if (on_main_session()) {
      // Chrome also reports this when the parser is done, by which time the page may have asked for its content.
      coordinator_.network_.forget_all_but_document_fetches(SessionScope::only(session_));
      coordinator_.begin_generation(session_, now_);
    } else {
      coordinator_.forget_nodes(SessionScope::only(session_));
    }
    // The epoch is part of the animation state that captures compare, so animations count as
    // different after this even if the animated nodes are the same.
    count(coordinator_.animation_epoch_);
  }

  // Whoever follows the main document's mutations does not see a frame's content go.
  void detach_frame() { count(coordinator_.non_dom_watermark_); }

  // ---- Network ----

  void start_request() {
    const auto id = params_["requestId"].string();
    // Returns before the request is stored or counted as activity, so a request without an id
    // leaves only the coverage failure.
    if (!id) return coordinator_.record_coverage_failure(kRequestIdMissing, now_);
    const std::string_view type = params_["type"].string_or("");
    const auto loader_id = params_["loaderId"].string();
    // Must come before the two lines that follow. A new loader makes the ledger forget this
    // session's entries, which would include this request if it were already stored, and the
    // comparison below needs the new loader id.
    if (base::equals_ignoring_ascii_case(type, "document")) note_document_loader(loader_id);
    const bool from_main_document = loader_id && coordinator_.main_loader_id_ == *loader_id;
    upsert(ledger_key(LedgerChannel::Request), initial_state(type, from_main_document));
    bump(kRequestStarted);
  }

  void receive_response() {
    const auto key = ledger_key(LedgerChannel::Request);
    // Only a long-lived entry, such as an EventSource or media request, is established by its
    // response. An ordinary fetch stays pending until it finishes or fails, since its body is
    // still to come.
    if (!key || !coordinator_.network_.awaits_establishment(*key)) return;
    coordinator_.network_.establish(*key);
    bump(kLongLivedEstablished);
  }

  void end_request() {
    auto key = ledger_key(LedgerChannel::Request);
    if (!key) return;
    coordinator_.network_.remove(*key);
    // The event does not tell which channel the id was stored under, so the same id is removed
    // from both. Removing a key that is not held does nothing.
    key->channel = LedgerChannel::Transport;
    coordinator_.network_.remove(*key);
  }

  void open_socket() { upsert(ledger_key(LedgerChannel::Request), LedgerState::LongLivedPending); }
  void establish_socket() {
    // A socket whose creation was not seen has no pending entry, and establishing it stores
    // nothing.
    if (const auto key = ledger_key(LedgerChannel::Request)) coordinator_.network_.establish(*key);
  }

  void open_transport() { upsert(ledger_key(LedgerChannel::Transport), LedgerState::LongLivedPending); }
  // Unlike a socket, a transport is stored as established even if its creation was not seen. If it
  // was, upsert replaces the pending entry.
  void establish_transport() { upsert(ledger_key(LedgerChannel::Transport), LedgerState::Established); }
  void close_transport() {
    if (const auto key = ledger_key(LedgerChannel::Transport)) coordinator_.network_.remove(*key);
  }

  // An event that names no request is a coverage failure.
  std::optional<LedgerKey> ledger_key(LedgerChannel channel) {
    // Each event family names its id differently. `requestId` wins, so start_request, which has
    // already checked it, gets its key without a second failure being recorded.
    const auto id = first_string({params_["requestId"], params_["identifier"], params_["transportId"]});
    if (id) return LedgerKey{channel, std::string(session_), std::string(*id)};
    coordinator_.record_coverage_failure(kRequestIdMissing, now_);
    return std::nullopt;
  }

  void upsert(std::optional<LedgerKey> key, LedgerState state) {
    if (!key) return;
    // Losing an established entry is merely observed, as it no longer held up settling. Saturation
    // is a settle signal, because a pending request went untracked.
    switch (coordinator_.network_.upsert(*std::move(key), state)) {
      case LedgerAdmission::Stored: return;
      case LedgerAdmission::EstablishedEntryDropped: return coordinator_.observe("network.established-entry-evicted");
      case LedgerAdmission::Saturated: return coordinator_.record_settle_signal("network.ledger-saturated", now_);
    }
  }

  // ---- DOM mutations ----

  // Only the main session's mutations can be noise.
  template <bool (EventIntake::*kIsNoise)(), const std::string_view& kNoiseCode>
  void mutate() {
    // The session is tested first, so that mutations of other sessions never reach the noise
    // predicate, which also records churn.
    if (on_main_session() && (this->*kIsNoise)()) {
      coordinator_.observe(kNoiseCode);
    } else {
      bump(code::kDomChanged);
    }
  }

  NodeKey node(std::uint64_t id) const { return {std::string(session_), id}; }

  bool is_text_noise() {
    const std::uint64_t id = params_["nodeId"].uint64().value_or(0);
    return coordinator_.noise_.record_node_churn(node(id), ChurnKind::CharacterData, now_);
  }

  bool is_insertion_noise() {
    // With either id missing, nothing is recorded as churn and the insertion counts as a DOM
    // change.
    const auto parent = params_["parentNodeId"].uint64();
    const auto child = params_["nodeId"].uint64();
    return parent && child &&
           coordinator_.noise_.record_child_inserted(node(*parent), *child, params_["nodeType"].uint64(), now_);
  }

  bool is_removal_noise() {
    const auto parent = params_["parentNodeId"].uint64();
    const auto child = params_["nodeId"].uint64();
    return parent && child && coordinator_.noise_.record_child_removed(node(*parent), *child, now_);
  }

  // An attribute not flagged as motion stops at the first test, so it adds nothing to the node's
  // motion burst and counts as a DOM change.
  bool is_attribute_noise() { return params_["motionAttribute"].is_true() && is_motion_noise(params_["nodeId"]); }

  bool all_nodes_noisy() {
    const auto ids = params_["nodeIds"].elements();
    // An event that lists no nodes proves no noise, so it starts as false and counts as a change.
    bool all_noisy = !ids.empty();
    // Every node's burst must advance, so there is no early exit.
    for (const json::View id : ids) all_noisy &= is_motion_noise(id);
    return all_noisy;
  }

  bool is_motion_noise(json::View node_id) {
    const auto id = node_id.uint64();
    return id && coordinator_.noise_.record_node_churn(node(*id), ChurnKind::Motion, now_);
  }

  // ---- Animations ----

  void start_animation() {
    count(coordinator_.animation_epoch_);
    const json::View animation = params_["animation"];
    const auto id = animation["id"].string();
    // A finite animation ends by itself and needs only the epoch. One without an id goes on to the
    // observation below, whether finite or not.
    if (id && !animation["source"]["infinite"].is_true()) return;
    const auto target = animation["source"]["backendNodeId"].int64();
    if (!id || !target) return coordinator_.observe("page.animation-localization-unavailable");
    // Registered under session and id, the pair that cancel_animation later removes. A refused
    // entry would be an endless animation nobody knows of, hence the coverage failure.
    if (!coordinator_.animations_.put({std::string(session_), std::string(*id)}, *target)) {
      coordinator_.record_coverage_failure("animation.registry-saturated", now_);
    }
  }

  void cancel_animation() {
    count(coordinator_.animation_epoch_);
    if (const auto id = params_["id"].owned_string()) coordinator_.animations_.remove({std::string(session_), *id});
  }

  // ---- Traces and probes ----

  void project_trace_timers() {
    // The first of the three that is an array is used and the others are not read. An empty array
    // is a valid batch with no events; the malformed signal is only for parameters without any
    // array.
    for (const json::View list : {params_["value"], params_["events"], params_}) {
      if (!list.array()) continue;
      for (const json::View event : list.elements()) note_trace_event(event);
      return;
    }
    coordinator_.record_settle_signal("trace.events-malformed", now_);
  }

  void note_trace_event(json::View event) {
    const std::string_view name = event["name"].string_or("");
    if (name == "RunTask" || name == "ThreadControllerImpl::RunTask") {
      // A missing `dur` compares as less than any number and is not busy. A task of 49999
      // microseconds is passed over, one of 50000 counts.
      if (event["dur"].number() >= kMinBusyTask.count()) bump(kBusyPeriod);
    } else if (name == "TimerInstall") {
      coordinator_.observe("runtime.timer-installed");
    } else if (name == "TimerFire") {
      coordinator_.observe("runtime.timer-fired");
    } else if (name == "TimerRemove") {
      coordinator_.observe("runtime.timer-removed");
    }
  }

  void lose_trace_coverage() { coordinator_.record_settle_signal(code::kTraceCoverageLost, now_); }
  void approximate_long_task() { coordinator_.record_page_change("runtime.long-task-coverage-approximate", now_); }
  void lose_boundary_coverage() { coordinator_.record_page_change("boundary.coverage-unknown", now_); }

  SettlementCoordinator& coordinator_;
  std::string_view session_;
  json::View params_;
  base::Instant now_;
};

void SettlementCoordinator::ingest_settlement_event(std::string_view session, std::string_view method,
                                                    const json::Value& params, base::Instant now) {
  // The intake is a temporary that ends with this statement, so its views need the arguments only
  // for the length of the call.
  EventIntake(*this, session, params, now).apply(method);
}

}  // namespace galvertine::page_settle
