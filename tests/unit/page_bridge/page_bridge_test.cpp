/*
 * Drives the page and frame bridges against a scripted SDK that answers calls by name and records
 * them. The fixture builds a frame on a page, so a frame's call can be checked for the page's
 * target, shifted coordinates and released handles. Two further groups need no SDK: they check how
 * an error's code or text is read as the loss of a frame or page.
 */
#include "page_bridge/page_bridge.h"

#include "json/writer.h"
#include "page_bridge/retrieval_capture_error.h"
#include "support/async_test.h"
#include "support/fake_sdk.h"
#include "support/fake_settlement.h"

namespace galvertine::page_bridge {
namespace {

using protocol::BridgeErrorCode;
using protocol::BridgeReference;
using protocol::RpcError;
using ::testing::ElementsAre;
using testing::SdkAnswer;
using ::testing::StartsWith;

class PageBridgeTest : public testing::AsyncTest {
 protected:
  // Each answer's reference carries the name of the call that gave it, so a list from released()
  // reads as a list of calls.
  PageBridgeTest() {
    for (const char* name : {"mouse", "context", "newCDPSession"}) sdk.on(name, BridgeReference{name, "object"});
  }

  std::string args_of(std::string_view name) const { return json::to_string(sdk.last(name).params.at("args")); }

  testing::FakeSdk sdk;
  PageHandleBridge page{sdk.peer(), {"page", "Page"}, std::make_shared<testing::FakeSettlement>()};
  // Built from the page, so it must be declared after it. The point is the frame's origin: a move
  // to {10, 20} inside it goes out as {110, 70}.
  FrameHandleBridge frame{page, {"frame", "Frame"}, {100, 50}};
};

TEST_F(PageBridgeTest, AFrameUsesThePagesMouseFromItsOwnOrigin) {
  ASSERT_TRUE(run(frame.mouse_move({10, 20})));
  ASSERT_TRUE(run(frame.mouse_wheel(0, 300)));

  EXPECT_EQ(sdk.last("mouse").target, "page");
  EXPECT_EQ(args_of("move"), "[110.0,70.0]");
  // A wheel takes distances, not a place, so the origin is not added to it.
  EXPECT_EQ(args_of("wheel"), "[0.0,300.0]");
  EXPECT_THAT(sdk.released(), ElementsAre("mouse", "mouse"));
}

TEST_F(PageBridgeTest, AFailedReleaseOfTheMouseFailsThePageButNotAFrame) {
  // Stands for every release in this test, so the page and the frame meet the same failure and
  // differ in how they take it.
  sdk.on("bridge/release", SdkAnswer::error("GONE"));
  EXPECT_FALSE(run(page.mouse_wheel(0, 1)));
  EXPECT_TRUE(run(frame.mouse_wheel(0, 1)));
}

TEST_F(PageBridgeTest, WaitingForTheBodyReleasesIt) {
  sdk.on("waitForSelector", BridgeReference{"body", "ElementHandle"});
  ASSERT_TRUE(run(frame.wait_for_body(250)));

  EXPECT_EQ(sdk.last("waitForSelector").target, "frame");
  EXPECT_EQ(args_of("waitForSelector"), R"(["body",{"state":"attached","timeout":250}])");
  EXPECT_THAT(sdk.released(), ElementsAre("body"));
}

TEST_F(PageBridgeTest, AnArgumentThatTheBridgeRefusesIsNotSent) {
  EXPECT_FALSE(run(page.evaluate("() => 1", json::Object{{"__proto__", 1}})));
  // The refusal has to come before the request goes out, not as an answer to it.
  EXPECT_EQ(sdk.count("evaluate"), 0);
}

TEST_F(PageBridgeTest, ACdpScreenshotReleasesItsHandlesHoweverItEnds) {
  // Four base64 characters make three bytes, so the first case decodes to PNG; with one character
  // less the text has no valid length.
  const std::pair<SdkAnswer, std::string> cases[] = {
      {SdkAnswer::parsed(R"({"data":"UE5H"})"), "PNG"},
      {SdkAnswer::parsed(R"({"data":"UE5"})"), "CDP screenshot returned invalid base64: "},
      {SdkAnswer::parsed("{}"), "Playwright bridge returned an unexpected Page.captureScreenshot result"},
      {SdkAnswer::error("CDP", "no"), "remote RPC error CDP: no"},
  };
  for (const auto& [answer, expected] : cases) {
    sdk.clear_history();
    sdk.once("Page.captureScreenshot", answer);
    const auto png = run(page.capture_screenshot_cdp());
    EXPECT_THAT(png ? *png : png.error().text(), StartsWith(expected));
    EXPECT_THAT(sdk.released(), ElementsAre("newCDPSession", "context"));
  }

  // With no session opened there is none to release, but the context was already held. The loop is
  // drained first, as that release may still be pending when the failed call returns.
  sdk.clear_history();
  sdk.once("newCDPSession", SdkAnswer::error("CDP"));
  EXPECT_FALSE(run(page.capture_screenshot_cdp()));
  run_until_idle();
  EXPECT_THAT(sdk.released(), ElementsAre("context"));
}

TEST(RetrievalCaptureError, OnlyALossThatTheSdkNamesIsAnInterruption) {
  const RetrievalCaptureError detached = RpcError::remote({.code = "BRIDGE_FRAME_DETACHED", .message = "gone"});
  EXPECT_EQ(detached.interruption(), BridgeErrorCode::FrameDetached);
  EXPECT_EQ(detached.text(),
            "browser capture interrupted by frame_detached: remote RPC error BRIDGE_FRAME_DETACHED: gone");

  // The same word as a transport failure's message is not a code from the SDK, so it names no
  // interruption.
  const RetrievalCaptureError broken = RpcError::transport("BRIDGE_FRAME_DETACHED");
  EXPECT_EQ(broken.interruption(), std::nullopt);
  EXPECT_EQ(broken.text(), "browser capture failed: RPC transport failed: BRIDGE_FRAME_DETACHED");
}

TEST(TargetLoss, ReadsTheBridgeCodesAsWrittenAndPlaywrightsTextsInAnyCase) {
  struct Case {
    std::string_view text;
    TargetLoss loss;
  };
  // The lower-case bridge code yields None, while "Target Closed." counts despite its capital.
  for (const auto& [text, loss] : std::initializer_list<Case>{
           {"remote RPC error BRIDGE_PAGE_CRASHED: gone", TargetLoss::Crashed},
           {"browserContext.addInitScript: Target crashed", TargetLoss::Crashed},
           {"page.evaluate: Page crashed.", TargetLoss::Crashed},
           {"remote RPC error BRIDGE_PAGE_CLOSED: the page is closed", TargetLoss::Closed},
           {"cdpSession.send: Target page, context or browser has been closed", TargetLoss::Closed},
           {"Protocol error: Target Closed.", TargetLoss::Closed},
           {"bridge_page_closed", TargetLoss::None},
           {"Execution context was destroyed", TargetLoss::None},
       }) {
    EXPECT_EQ(target_loss_in(text), loss) << text;
  }
}

}  // namespace
}  // namespace galvertine::page_bridge
