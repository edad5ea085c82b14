/*
 * Runs the session methods through the request loop: starting a session with a browser of its own,
 * attaching to a page the SDK already has, and closing. The fake Chrome works on the scripted SDK
 * and hands its events to the runtime's event router. The tests then look at the session table,
 * the bridge calls and the released references. What matters most is order: validation before any
 * bridge call, and the release of borrowed references on every way out of an attach.
 */
#include "runtime/runtime_fixture.h"
#include "support/fake_chrome.h"
#include "support/log_capture.h"

namespace galvertine::runtime {
namespace {

using protocol::BridgeReference;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::SdkAnswer;

class SessionMethods : public RuntimeTest {
 protected:
  SessionMethods() { sdk.on("context", BridgeReference{"context", "BrowserContext"}); }

  // `insert` does not replace existing keys, so whatever is in `more` wins over these defaults,
  // even an empty `sdkSessionId`.
  static json::Object start_params(json::Object more = {}) {
    more.insert({{"sdkSessionId", "sdk"}, {"browser", json::Object()}});
    return more;
  }

  static json::Object attach_params() {
    return {{"sdkSessionId", "sdk"}, {"page", protocol::encode_bridge_reference({"own", "Page"})}};
  }

  // Only for calls that succeed: it reads the session ID from the latest reply without checking
  // for an error.
  std::string open(std::string_view method, const json::Object& params) {
    call(method, params);
    return *json::View(sdk.replies().back())["result"]["sessionId"].owned_string();
  }

  // Events go straight to the router with an empty attachment, not through the scripted input.
  testing::FakeChrome chrome{sdk, [this](json::Value event) { state.event_router.handle_bridge_event(event, {}); }};
};

TEST_F(SessionMethods, StartChecksItsValuesBeforeItTouchesTheSdk) {
  const json::Object flat{{"viewport", json::Object{{"width", 1280}, {"height", 0}}}};
  // Each of the first three cases also contains the fault that the next one expects, so the
  // messages prove the order of the checks as well as their wording.
  const std::pair<json::Object, std::string> cases[] = {
      {{{"sdkSessionId", ""}, {"apiKey", ""}}, "sdkSessionId must not be empty"},
      {{{"apiKey", ""}, {"llmTimeoutMs", 0}}, "apiKey must not be empty when supplied"},
      {{{"llmTimeoutMs", 0}, {"browser", flat}}, "llmTimeoutMs must be greater than zero"},
      {{{"browser", flat}}, "viewport dimensions must be greater than zero (got 1280x0)"},
  };
  for (const auto& [params, expected] : cases) {
    EXPECT_EQ(call("session/start", start_params(params)), "BAD_REQUEST: invalid request parameters: " + expected);
  }
  EXPECT_THAT(sdk.requests(), IsEmpty());
}

TEST_F(SessionMethods, AStartedSessionKeepsItsSettingsAndCanRaiseTheLogLevel) {
  // Capture starts with logging off, so the message below can only appear because the session's
  // own settings raised the level.
  const testing::LogCapture logs(logging::LogLevel::Off);
  const json::Object settings{{"llmTimeoutMs", 1500}, {"logging", json::Object{{"level", "info"}}}};
  const auto session = state.sessions.get_session(open("session/start", start_params(settings))).value();

  EXPECT_EQ(session->page.id, "page1");
  EXPECT_EQ(session->config.llm_timeout, 1500ms);
  EXPECT_THAT(logs.messages(), Contains("session start"));
  EXPECT_EQ(session_trace_context_key(*session), "ctx1");
  // The variable is looked up when the broker is asked for, not when the session starts. Being set
  // is enough to switch it on, even with an empty value.
  const testing::ScopedEnvironment off("GALVERTINE_BROWSER_WIDE_TRACE", std::nullopt);
  EXPECT_EQ(session_browser_wide_trace_broker(*session), nullptr);
  const testing::ScopedEnvironment on("GALVERTINE_BROWSER_WIDE_TRACE", "");
  EXPECT_NE(session_browser_wide_trace_broker(*session), nullptr);
}

TEST_F(SessionMethods, CloseHidesTheSessionAtOnceButWaitsForItsNavigation) {
  const json::Object id{{"sessionId", open("session/start", start_params())}};
  json::Object go = id;
  go["url"] = "https://example.test/";
  sdk.once("goto", SdkAnswer().after(5s));
  send(1, "browser/go", go);
  send(2, "session/close", id);

  EXPECT_THAT(call("browser/go", go), ::testing::StartsWith("SESSION_NOT_FOUND"));
  // A second close succeeds at once although the first is still waiting for the navigation to end.
  EXPECT_EQ(call("session/close", id), R"({"ok":true})");
  EXPECT_THAT(sdk.released(), Not(Contains("page1")));
  advance(5s);
  EXPECT_THAT(replies_to(2), ElementsAre(R"({"ok":true})"));
  EXPECT_THAT(sdk.released(), Contains("browser1"));
}

TEST_F(SessionMethods, AttachInstallsEachScriptTwiceAndReleasesWhatItWasGiven) {
  // Only the first script installation returns a handle, and it has to be released too.
  sdk.once("addInitScript", BridgeReference{"handle", "Disposable"});
  const auto session = state.sessions.get_session(open("session/attach", attach_params())).value();
  // Three scripts are installed. `addInitScript` covers documents loaded later and `evaluate` runs
  // the same source in the current one. A single release call at the end returns both the context
  // and the handle; the page passed in is not released.
  EXPECT_THAT(sdk.names(), ElementsAre("context", "addInitScript", "evaluate", "addInitScript", "evaluate",
                                       "addInitScript", "evaluate", "bridge/release"));
  EXPECT_EQ(sdk.last("evaluate").script(),
            fmt::format("() => {{ {} }}", *sdk.last("addInitScript").arg(0)["content"].string()));
  EXPECT_THAT(sdk.released(), ElementsAre("context", "handle"));
  EXPECT_TRUE(session_settlement_coordinator(*session).has_value());
}

TEST_F(SessionMethods, AnAttachThatFailsOrIsCancelledReleasesTheContextAndMakesNoSession) {
  // Without a context reference there is nothing to release, so this attempt adds no entry to the
  // list checked at the end.
  sdk.once("context", "plain");
  EXPECT_THAT(call("session/attach", attach_params()),
              ::testing::EndsWith("Page.context() did not return a BrowserContext reference"));

  // When both the attach and its cleanup fail, the first error is the one reported. A failed
  // release is reported only if nothing went wrong before it.
  sdk.once("evaluate", SdkAnswer::error("FIRST"));
  sdk.once("bridge/release", SdkAnswer::error("SECOND"));
  EXPECT_THAT(call("session/attach", attach_params()), ::testing::HasSubstr("FIRST"));
  sdk.once("bridge/release", SdkAnswer::error("SECOND"));
  EXPECT_THAT(call("session/attach", attach_params()), ::testing::HasSubstr("SECOND"));

  sdk.once("evaluate", SdkAnswer().after(1s));
  send(1, "session/attach", attach_params());
  cancel(1);
  advance(1s);
  EXPECT_THAT(replies_to(1), IsEmpty());
  // One entry for each of the last three attempts: two whose release was answered with an error
  // and the cancelled one.
  EXPECT_THAT(sdk.released(), ElementsAre("context", "context", "context"));
  EXPECT_THAT(state.sessions.take_all(), IsEmpty());
}

}  // namespace
}  // namespace galvertine::runtime
