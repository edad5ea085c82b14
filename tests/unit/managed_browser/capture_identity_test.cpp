#include "managed_browser/capture_identity.h"

#include "support/async_test.h"
#include "support/fake_sdk.h"

namespace galvertine::managed_browser {
namespace {

using protocol::BridgeReference;
using ::testing::ElementsAre;
using testing::SdkAnswer;
using Kind = DocumentIdentityError::Kind;

class CaptureIdentity : public testing::AsyncTest {
 protected:
  CaptureIdentity() {
    sdk.on("context", BridgeReference{"context", "BrowserContext"});
    sdk.on("newCDPSession", BridgeReference{"session", "CDPSession"});
  }

  auto capture() { return capture_document_identity(sdk.peer(), {"page", "Page"}); }

  testing::FakeSdk sdk;
};

TEST_F(CaptureIdentity, ReadsTheMainFrameThroughASessionOfItsOwn) {
  sdk.on("Page.getFrameTree", SdkAnswer::parsed(R"({"frameTree":{"frame":{"id":"F1","loaderId":"L7","url":""}}})"));
  EXPECT_EQ(run(capture()).value(), (DocumentIdentity{"cdp-loader:L7", "cdp-frame:F1:loader:L7", ""}));
  EXPECT_THAT(sdk.names(), ElementsAre("context", "newCDPSession", "bridge/release", "Page.getFrameTree", "detach",
                                       "bridge/release"));
}

TEST_F(CaptureIdentity, GivesBackWhatItGotWhateverGoesWrong) {
  struct Case {
    std::string request;
    SdkAnswer answer;
    Kind kind;
    std::string_view detail;
    std::size_t released;
  };
  const Case cases[] = {
      {"context", 1, Kind::Protocol, "document identity expected a browser context reference", 0},
      {"newCDPSession", 1, Kind::Protocol, "document identity expected a CDP session reference", 1},
      {"newCDPSession", SdkAnswer::error("E", "no"), Kind::Bridge, "remote RPC error E: no", 1},
      {"Page.getFrameTree", SdkAnswer::error("E", "no"), Kind::Bridge, "remote RPC error E: no", 2},
      {"Page.getFrameTree", json::Object(), Kind::Protocol, "Page.getFrameTree omitted the main frame", 2},
      {"Page.getFrameTree", SdkAnswer::parsed(R"({"frameTree":{"frame":{"id":"F","loaderId":"","url":""}}})"),
       Kind::Protocol, "Page.getFrameTree returned an incomplete main-frame document identity", 2},
  };
  for (const Case& each : cases) {
    sdk.clear_history();
    sdk.once(each.request, each.answer);
    const DocumentIdentityError error = run(capture()).error();
    EXPECT_EQ(error.kind, each.kind);
    EXPECT_EQ(error.detail, each.detail);
    EXPECT_EQ(sdk.released().size(), each.released) << each.detail;
  }
}

TEST_F(CaptureIdentity, DetachesItsSessionWhenItIsAbandoned) {
  sdk.on("Page.getFrameTree", SdkAnswer::hold());
  start(capture()).abort();
  run_until_idle();
  EXPECT_EQ(sdk.count("detach"), 1U);
  EXPECT_THAT(sdk.released(), ElementsAre("context", "session"));
}

TEST_F(CaptureIdentity, ReleasesASessionThatArrivesAfterItWasAbandoned) {
  sdk.on("newCDPSession", SdkAnswer::hold());
  start(capture()).abort();
  sdk.answer(sdk.last("newCDPSession"), BridgeReference{"late", "CDPSession"});
  run_until_idle();
  EXPECT_THAT(sdk.released(), ::testing::UnorderedElementsAre("context", "late"));
}

TEST_F(CaptureIdentity, ReportsACrashAlthoughTheDetachIsNeverAnswered) {
  sdk.on("Page.getFrameTree", SdkAnswer::error("BRIDGE_PAGE_CRASHED"));
  sdk.on("detach", SdkAnswer::hold());
  EXPECT_THAT(run(capture()).error().detail, ::testing::HasSubstr("BRIDGE_PAGE_CRASHED"));
  EXPECT_THAT(sdk.released(), ElementsAre("context", "session"));
}

}  // namespace
}  // namespace galvertine::managed_browser
