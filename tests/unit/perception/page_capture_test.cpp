/*
 * Runs page captures against a scripted page and SDK, and checks how PNG screenshots become JPEGs.
 * The capture tests queue answers for named steps of the scan, such as arm, collect or bundle,
 * then run a whole capture and look at its result or its error text. Answers queued in
 * document.once are used up, so a second capture in the same test meets the page's ordinary
 * behaviour again.
 */
#include "perception/page_capture.h"

#include <cstdlib>

#include <spng.h>
#include <turbojpeg.h>

#include "base/encoding.h"
#include "perception/screenshot.h"
#include "support/fake_page.h"

namespace galvertine::perception {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using testing::SdkAnswer;
using ::testing::StartsWith;

// One row of `width` equal pixels.
std::string png_of(spng_color_type color_type, std::vector<unsigned char> pixel, std::uint32_t width = 8) {
  std::vector<unsigned char> row;
  for (std::uint32_t x = 0; x < width; ++x) row.insert(row.end(), pixel.begin(), pixel.end());
  const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> encoder(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  spng_ihdr header{.width = width, .height = 1, .bit_depth = 8, .color_type = static_cast<std::uint8_t>(color_type)};
  spng_set_option(encoder.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_set_ihdr(encoder.get(), &header);
  // SPNG_FMT_PNG takes the row in the header's own format, so a pixel needs one byte per channel
  // of its colour type, such as 2 for grey with alpha.
  EXPECT_EQ(spng_encode_image(encoder.get(), row.data(), row.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
  std::size_t size = 0;
  int error = 0;
  // The encoder hands over the finished buffer, which the caller must release with free.
  const std::unique_ptr<void, decltype(&std::free)> png(spng_get_png_buffer(encoder.get(), &size, &error), std::free);
  return {static_cast<const char*>(png.get()), size};
}

// Expects a picture of 8 by 1 pixels, the default of png_of. Its pixels are equal, which leaves a
// flat block, so the tests can compare exact colours.
std::vector<int> first_pixel(const std::string& jpeg) {
  const std::unique_ptr<void, decltype(&tjDestroy)> decoder(tjInitDecompress(), tjDestroy);
  std::vector<unsigned char> row(8 * 3);
  const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
  EXPECT_EQ(tjDecompress2(decoder.get(), bytes, jpeg.size(), row.data(), 8, 0, 1, TJPF_RGB, 0), 0);
  return {row.begin(), row.begin() + 3};
}

TEST(Screenshot, IsFlattenedOverWhite) {
  const auto convert = [](spng_color_type color_type, std::vector<unsigned char> pixel) {
    return first_pixel(png_to_jpeg(png_of(color_type, std::move(pixel))).value());
  };
  EXPECT_THAT(convert(SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, {9, 9, 9, 0}), ElementsAre(255, 255, 255));
  // Black at alpha 128 over white gives (0 * 128 + 255 * 127) / 255 = 127.
  EXPECT_THAT(convert(SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, {0, 128}), ElementsAre(127, 127, 127));
  EXPECT_THAT(convert(SPNG_COLOR_TYPE_TRUECOLOR, {254, 0, 0}), ElementsAre(254, 0, 0));

  // A JPEG side holds at most 65,535 pixels, so this row is one too wide.
  EXPECT_EQ(png_to_jpeg(png_of(SPNG_COLOR_TYPE_GRAYSCALE, {0}, 65'536)), std::nullopt);
  // The first 45 bytes hold the signature (8) and the header chunk (25), so the size can be read
  // but the pixels are cut off.
  EXPECT_EQ(png_to_jpeg(png_of(SPNG_COLOR_TYPE_GRAYSCALE, {0}).substr(0, 45)), std::nullopt);
  EXPECT_EQ(png_to_jpeg(""), std::nullopt);
}

class PageCaptureTest : public testing::FakePageTest {
 protected:
  PageCapture capture() { return run(capture_page(page, options)).value(); }
  std::string failure() {
    const auto captured = run(capture_page(page, options));
    return captured ? "no failure" : captured.error().text();
  }
};

TEST_F(PageCaptureTest, ANavigationRaceGetsOneMoreScan) {
  const SdkAnswer race = SdkAnswer::error("FAILED", "Execution context was DESTROYED");
  document.once.emplace("collect", race);
  // The wait for the new document may itself time out, and the second scan must go ahead
  // regardless.
  sdk.on("waitForLoadState", SdkAnswer::error("TIMEOUT"));
  EXPECT_EQ(capture().elements.size(), 1);
  EXPECT_EQ(sdk.last("waitForLoadState").arg(1)["timeout"].uint64(), 1000);

  // Two queued errors fail both the first scan and its repeat, which shows that there is no third.
  document.once = {{"arm", race}, {"arm", race}};
  EXPECT_EQ(failure(),
            "raw perception capture failed: browser bridge failed: remote RPC error FAILED: "
            "Execution context was DESTROYED");
}

TEST_F(PageCaptureTest, NoOtherFailureDoes) {
  // The same words as a reason in an ordinary answer are not a race; it takes an error from the
  // bridge.
  document.once.emplace("arm", json::Object{{"reason", "execution context was destroyed"}});
  EXPECT_THAT(failure(), StartsWith("raw perception capture failed: browser capture bootstrap failed"));
  document.once.emplace("finalize-part", true);
  EXPECT_EQ(failure(), "unified perception capture failed: unified capture returned an invalid snapshot");
  // Two failed captures armed the page twice in total, so neither was repeated.
  EXPECT_THAT(document.ran, Contains("arm").Times(2));
}

// Its empty element list would tell the model that the page is empty.
TEST_F(PageCaptureTest, ACaptureThatRanOutOfTimeBeforeItSawThePageFails) {
  const auto out_of_time = [&] {
    const auto captured = run(capture_page(page, options));
    return captured ? "no failure"
                    : captured.error().text() + (captured.error().is_out_of_time() ? " (out of time)" : "");
  };
  const std::string expected =
      "raw perception capture failed: browser capture reached its deadline before scanning any part of the page "
      "(out of time)";

  options.deadline_epoch_ms = base::unix_millis() + 400;
  EXPECT_EQ(out_of_time(), expected);
  // The deadline is a point in time, so it is set again right before its use. This time the page
  // itself reports that it ran out, with no position scanned.
  options.deadline_epoch_ms = base::unix_millis() + 2000;
  document.once.emplace("collect",
                        SdkAnswer::parsed(R"({"e":[],"perPositionResults":[],"_phase":{"deadlineReached":true}})"));
  EXPECT_EQ(out_of_time(), expected);

  // Once it has seen the first part, the capture holds what it saw and says that the page goes on.
  document.height = 20'000;
  // The 2000 ms deadline from above still holds. Two waits of 800 ms fit into it and a third does
  // not, so the scan of the tall page is cut short.
  sdk.on("waitForTimeout", SdkAnswer().after(800ms));
  const PageCapture partial = capture();
  EXPECT_EQ(partial.elements.size(), 2);
  EXPECT_EQ(partial.page_context_block.value().size(), 162);
}

TEST_F(PageCaptureTest, HintsTellWhereThePageGoesOn) {
  EXPECT_EQ(capture().page_context_block, std::nullopt);
  document.height = 20'000;
  EXPECT_EQ(capture().page_context_block.value().size(), 162);
  document.y = 6;
  // Scrolled down, the page also goes on above: a hint of 83 characters and one separator join the
  // 162.
  EXPECT_EQ(capture().page_context_block.value().size(), 83 + 1 + 162);
}

TEST_F(PageCaptureTest, TheScreenshotFallsBackOnPlaywrightAndThenOnNothing) {
  options.include_screenshot = true;
  sdk.on("context", testing::sample_reference("context"));
  sdk.on("newCDPSession", testing::sample_reference("session"));
  sdk.on("Page.captureScreenshot", json::Object{{"data", base::base64_encode("not a PNG")}});
  // This PNG serves one capture. The next finds neither source usable and must still succeed,
  // without a screenshot.
  sdk.once("screenshot", SdkAnswer::bytes(png_of(SPNG_COLOR_TYPE_GRAYSCALE, {0})));

  EXPECT_THAT(capture().screenshot_data_url.value(), StartsWith("data:image/jpeg;base64,/9j/"));
  EXPECT_EQ(capture().screenshot_data_url, std::nullopt);
}

TEST_F(PageCaptureTest, TheTextIndexesAreWholeOrAbsent) {
  // The entry lacks its opening brace so that a test can put a heading in front. The heading does
  // not appear in the result.
  const std::string entry = R"("height":4,"selector":"p","tag":"p","text":"t","width":3,"x":1,"y":2})";
  document.once = {{"bundle", SdkAnswer::parsed(R"({"flat":{"a":"Go"},"sources":{},"other":1})")},
                   {"index", SdkAnswer::parsed(R"([{"heading":"",)" + entry + "]")}};
  const PageCapture whole = capture();
  // Missing neighborLabels and ownerNames become empty objects, and the unknown member is dropped.
  EXPECT_EQ(json::to_string(whole.search_bundle),
            R"({"flat":{"a":"Go"},"neighborLabels":{},"ownerNames":{},"sources":{}})");
  EXPECT_EQ(json::to_string(whole.page_text_index), "[{" + entry + "]");

  // Without sources the bundle is discarded, and one bad entry discards the whole index, but the
  // capture itself succeeds.
  document.once = {{"bundle", SdkAnswer::parsed(R"({"flat":{}})")},
                   {"index", SdkAnswer::parsed("[{" + entry + ",{}]")}};
  const PageCapture without = capture();
  EXPECT_FALSE(without.search_bundle || without.page_text_index);
}

}  // namespace
}  // namespace galvertine::perception
