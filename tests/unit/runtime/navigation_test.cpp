/*
 * Runs `browser/go` against the scripted SDK and checks both its reply and the bridge calls behind
 * it. A navigation calls `goto`, releases the response it got, then asks for the URL and the
 * title, in that order. Parameters are checked before the session lookup, and navigations in one
 * session run one after another. The session used has only the navigation capability, which is
 * enough for this method.
 */
#include "runtime/runtime_fixture.h"

namespace galvertine::runtime {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::SdkAnswer;
using ::testing::SizeIs;

class NavigationTest : public RuntimeTest {
 protected:
  // `emplace` leaves an existing key alone, so an override wins and the defaults only fill gaps:
  // `{"url", ""}` stays empty.
  json::Object params(json::Object overrides = {}) const {
    overrides.emplace("sessionId", session);
    overrides.emplace("url", "u");
    return overrides;
  }
  std::string go(json::Object overrides = {}) { return call("browser/go", params(std::move(overrides))); }

  const std::string session = add_session("page", protocol::CapabilityMode::NavigationOnly);
};

TEST_F(NavigationTest, ReleasesTheResponseAndAnswersWhereThePageEndedUp) {
  sdk.once("goto", protocol::BridgeReference{"response", "Response"});
  EXPECT_EQ(go(), R"({"ok":true,"title":"Example","url":"https://example.test/"})");
  EXPECT_THAT(sdk.names(), ElementsAre("goto", "bridge/release", "url", "title"));
  EXPECT_THAT(sdk.released(), ElementsAre("response"));
  EXPECT_EQ(json::to_string(sdk.last("goto").params.at("args")), R"(["u",{"waitUntil":"domcontentloaded"}])");

  // A timeout of 0 is passed on rather than treated as absent. The first call shows that no
  // timeout is sent when none was given.
  go({{"timeout", 0}, {"waitUntil", "commit"}});
  EXPECT_EQ(json::to_string(sdk.last("goto").arg(1).copy()), R"({"timeout":0,"waitUntil":"commit"})");
}

// The session "x" is unknown in all three calls, yet only the one with valid parameters reports
// that.
TEST_F(NavigationTest, ChecksItsParamsBeforeItLooksForTheSession) {
  EXPECT_EQ(go({{"sessionId", "x"}, {"url", ""}}), "BAD_REQUEST: invalid request parameters: url must not be empty");
  EXPECT_EQ(go({{"sessionId", "x"}, {"waitUntil", "Load"}}),
            "BAD_REQUEST: invalid request parameters: invalid waitUntil value: Load");
  EXPECT_EQ(go({{"sessionId", "x"}}), "SESSION_NOT_FOUND: unknown Galvertine session: x");
  EXPECT_THAT(sdk.requests(), IsEmpty());
}

TEST_F(NavigationTest, EveryStepButTheTitleCanFailIt) {
  sdk.on("goto", protocol::BridgeReference{"response", "Response"});
  for (const char* step : {"goto", "bridge/release", "url"}) {
    sdk.once(step, SdkAnswer::error("GONE", step));
    EXPECT_EQ(go(), fmt::format("BRIDGE_ERROR: browser bridge failed: remote RPC error GONE: {}", step));
  }
  sdk.once("url", 5);
  EXPECT_EQ(go(), "BAD_REQUEST: invalid request parameters: Page.url() did not return a string");

  // An error and a value of the wrong type are treated alike for the title: it becomes empty and
  // the navigation still succeeds.
  for (const SdkAnswer& title : {SdkAnswer::error("GONE"), SdkAnswer(5)}) {
    sdk.once("title", title);
    EXPECT_EQ(go(), R"({"ok":true,"title":"","url":"https://example.test/"})");
  }
}

TEST_F(NavigationTest, OneSessionTakesTurnsWhileAnotherGoesOn) {
  // The delayed answer keeps the first navigation running, so requests 2 and 3 have to wait for
  // the session.
  sdk.once("goto", SdkAnswer().after(1s));
  send(1, "browser/go", params());
  send(2, "browser/go", params({{"url", "cancelled"}}));
  send(3, "browser/go", params({{"url", "third"}}));
  cancel(2);
  go({{"sessionId", add_session("other")}});
  EXPECT_EQ(sdk.last("goto").target, "other");

  advance(1s);
  EXPECT_THAT(replies_to(1), SizeIs(1));
  EXPECT_THAT(replies_to(3), SizeIs(1));
  // The three are request 1, the one in the other session and request 3. Request 2 was cancelled
  // while it waited, so its `goto` was never sent.
  EXPECT_EQ(sdk.count("goto"), 3u);
  EXPECT_EQ(sdk.last("goto").arg(0).string(), "third");
}

}  // namespace
}  // namespace galvertine::runtime
