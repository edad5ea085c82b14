#include "managed_browser/context/context_options.h"

#include "managed_browser/browser_fixture.h"

namespace galvertine::managed_browser {
namespace {

using ContextOptions = BrowserTest;

TEST_F(ContextOptions, RefusesWhatTheRuntimeOwnsAndWhatIsMalformed) {
  constexpr std::string_view kBadWidth = "screen.width must be a positive integer";
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"hasTouch":false,"isMobile":null})", "isMobile is managed by Galvertine and cannot be overridden"},
      {R"({"timezoneId":5,"locale":[]})", "locale must be a string"},
      {R"({"timezoneId":5})", "timezoneId must be a string"},
      {R"({"screen":{"$galvertineBridge":"date","value":"x"}})",
       "screen must be an object with numeric width and height"},
      {R"({"screen":{"width":0,"height":1}})", kBadWidth},
      {R"({"screen":{"width":1.5,"height":1}})", kBadWidth},
      {R"({"screen":{"width":4294967296,"height":1}})", kBadWidth},
      {R"({"screen":{"width":800}})", "screen.height must be a positive integer"},
      {R"({"screen":{"width":800,"height":600,"depth":24}})", "screen only accepts width and height"},
      {R"({"deviceScaleFactor":{"$galvertineBridge":"nonFiniteNumber","value":"NaN"}})",
       "deviceScaleFactor must be a finite number"},
      {R"({"extraHTTPHeaders":[]})", "extraHTTPHeaders must be an object"},
      {R"({"extraHTTPHeaders":{"user-agent":"a","Sec-CH-UA-Platform":"b"}})",
       "extraHTTPHeaders.Sec-CH-UA-Platform is managed by Galvertine and cannot be overridden"},
      {R"({"extraHTTPHeaders":{"User-Agent":"a"}})",
       "extraHTTPHeaders.User-Agent is managed by Galvertine and cannot be overridden"},
      {R"({"extraHTTPHeaders":{"Accept-Language":1}})", "extraHTTPHeaders Accept-Language must be a string"},
      {R"({"extraHTTPHeaders":{"Accept-Language":"a","accept-language":"b"}})",
       "extraHTTPHeaders contains duplicate Accept-Language headers"},
  };
  for (const auto& [options, expected] : cases) {
    EXPECT_EQ(provisioning_failure(with_options(options)),
              fmt::format("invalid request parameters: contextOptions.{}", expected));
  }
  EXPECT_EQ(provisioning_failure(with_options("[]")),
            "browser bridge failed: bridge returned an unexpected value: bridge/ownProperties did not return an option "
            "object");
  EXPECT_THAT(provisioning_failure(with_options(R"({"locale":"en --no-sandbox"})")),
              ::testing::StartsWith("invalid request parameters: "));
  EXPECT_EQ(sdk.count("launch"), 0U);
}

TEST_F(ContextOptions, ReachPlaywrightResolvedOrUntouched) {
  Params params = with_options(R"({
      "locale":"de-DE", "timezoneId":"Europe/Berlin", "screen":{"width":1600,"height":900}, "deviceScaleFactor":2,
      "viewport":{"width":1,"height":1}, "proxy":7, "ignoreHTTPSErrors":true, "colorScheme":"dark",
      "extraHTTPHeaders":{"accept-language":"de", "User-Agent-Hint":"kept"}})");
  params.viewport = {800, 600};
  provision(params);

  EXPECT_EQ(sdk.last("newContext").arg(0).copy(), parsed(R"({
      "locale":"de-DE", "timezoneId":"Europe/Berlin", "screen":{"width":1600,"height":900}, "deviceScaleFactor":2.0,
      "viewport":{"width":800,"height":600}, "ignoreHTTPSErrors":false, "colorScheme":"dark",
      "extraHTTPHeaders":{"Accept-Language":"de", "User-Agent-Hint":"kept"}})"));
}

TEST_F(ContextOptions, CountNullAndUndefinedAsNotGiven) {
  const auto intake = split_context_options(
      parsed(R"({"locale":null,"screen":{"$galvertineBridge":"undefined"},"extraHTTPHeaders":{}})").as_object());
  EXPECT_FALSE(intake.value().explicit_options.locale || intake->explicit_options.screen);
  EXPECT_THAT(intake->pass_through, IsEmpty());
}

}  // namespace
}  // namespace galvertine::managed_browser
