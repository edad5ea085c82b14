#include <list>
#include <map>

#include <gmock/gmock.h>

#include "json/parse.h"
#include "json/view.h"
#include "stealth/child_command.h"
#include "stealth/chrome.h"
#include "stealth/launch_settings.h"
#include "stealth/proxy_settings.h"
#include "stealth/user_agent.h"
#include "support/files.h"

namespace galvertine::stealth {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Starts without any of the variables that this module reads.
class Stealth : public ::testing::Test {
 protected:
  Stealth() {
    for (const char* name :
         {"LC_ALL", "LC_MESSAGES", "LANG", "TZ", "CHROME_PATH", "PLAYWRIGHT_CHROME_PATH", "GALVERTINE_PROXY",
          "GALVERTINE_PROXY_LIST", "GALVERTINE_PROXY_FILE", "BRIGHT_DATA_SERVER", "BRIGHT_DATA_USERNAME",
          "BRIGHT_DATA_PASSWORD", "BRIGHT_DATA_PROXY_URL", "PLAYWRIGHT_PROXY_SERVER"}) {
      variables_.emplace_front(name, std::nullopt);
    }
  }

  void set(const char* name, const std::string& value) { variables_.emplace_front(name, value); }

  std::string file(const std::string& name, std::string_view content) {
    const auto path = directory_.path() / name;
    testing::write_file(path, content);
    return path;
  }

  std::string script(const std::string& name, const std::string& body) {
    const std::string path = file(name, "#!/bin/sh\n" + body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }

 private:
  testing::TemporaryDirectory directory_;
  std::list<testing::ScopedEnvironment> variables_;
};

HostProfile macos_profile(const std::map<std::string, std::string>& outputs) {
  return read_host_profile(HostSystem::MacOs, [&](std::vector<std::string> command) -> std::optional<std::string> {
    const auto output = outputs.find(std::filesystem::path(command[0]).filename());
    return output == outputs.end() ? std::nullopt : std::optional(output->second);
  });
}

TEST_F(Stealth, AChildCommandGivesOnlyTheOutputOfATimelySuccess) {
  EXPECT_EQ(run_child_command({script("echo", R"(cat; echo "$1"; echo noise >&2)"), "a b; $x"}), "a b; $x\n");
  EXPECT_FALSE(run_child_command({script("fails", "echo partial; exit 3")}));
  EXPECT_FALSE(run_child_command({script("floods", "yes")}));
  EXPECT_FALSE(run_child_command({script("lingers", "exec >&-; sleep 900")}, std::chrono::milliseconds(50)));
  EXPECT_FALSE(run_child_command({script("hangs", "sleep 900")}, std::chrono::milliseconds(50)));
  EXPECT_FALSE(run_child_command({"/no/such/program"}));
}

TEST_F(Stealth, TheHostProfileTakesTheFirstUsableLocaleAndOnlyANamedZone) {
  set("LC_ALL", "C.UTF-8");
  set("LC_MESSAGES", "de_DE.UTF-8@euro");
  set("LANG", "fr_FR");
  EXPECT_EQ(macos_profile({{"defaults", "it_IT\n"}}).locale, "de-DE");

  for (const char* zone : {"Europe/Berlin", "America/Argentina/Buenos_Aires", "Etc/GMT+3", "UTC"}) {
    set("TZ", zone);
    EXPECT_EQ(macos_profile({}).timezone_id, zone);
  }
  for (const char* zone : {":/etc/localtime", "CET-1CEST,M3.5.0,M10.5.0/3", "JST-9", ""}) {
    set("TZ", zone);
    EXPECT_EQ(macos_profile({}).timezone_id, std::nullopt) << zone;
  }
}

TEST_F(Stealth, TheMacOsToolsAreRead) {
  const HostProfile profile = macos_profile({
      {"sw_vers", "14.5\n"},
      {"defaults", "en_GB@rg=dezzzz\n"},
      {"systemsetup", "Time Zone: Europe/London\n"},
      {"system_profiler", R"({"SPDisplaysDataType": [{"spdisplays_ndrvs": [
         {"_spdisplays_resolution": "1920 x 1080 @ 60.00Hz", "_spdisplays_pixels": "1920 x 1080"},
         {"_spdisplays_resolution": "1728 x 1117 @ 120.00Hz", "_spdisplays_pixels": "3456 x 2234",
          "spdisplays_main": "spdisplays_yes"}]}]})"},
  });
  EXPECT_EQ(profile.system_version, "14.5.0");
  EXPECT_EQ(profile.locale, "en-GB");
  EXPECT_EQ(profile.timezone_id, "Europe/London");
  EXPECT_EQ(profile.screen, (PixelSize{1728, 1117}));
  EXPECT_EQ(profile.device_scale_factor, 2);

  const HostProfile poor = macos_profile({{"uname", "23.5.0\n"},
                                          {"systemsetup", "You need administrator access to run this tool"},
                                          {"system_profiler", "{"}});
  EXPECT_EQ(poor.system_version, "14.0.0");
  EXPECT_FALSE(poor.locale || poor.timezone_id || poor.screen || poor.device_scale_factor);
}

TEST_F(Stealth, DiscoveryPrefersTheVariablesAndChecksTheVersion) {
  set("PLAYWRIGHT_CHROME_PATH",
      script("debian", "echo 1.2.3.4 >&2; echo 'Chromium 12.1 156.0.8078.159 built on 12.5'"));
  EXPECT_EQ(discover_system_chrome()->version, (ChromeVersion{{156, 0, 8078, 159}}));
  set("CHROME_PATH", script("silent", "true"));
  EXPECT_EQ(discover_system_chrome()->version, std::nullopt);
  set("CHROME_PATH", script("old", "echo Google Chrome 119.0.6045.105"));
  EXPECT_THAT(discover_system_chrome().error(), HasSubstr("119.0.6045.105 is not supported"));
  set("CHROME_PATH", file("plain", ""));
  EXPECT_THAT(discover_system_chrome().error(), HasSubstr("CHROME_PATH does not name an executable"));
}

TEST_F(Stealth, SettingsAreExplicitThenTheHostsThenDefaults) {
  const HostProfile host{.locale = "fr-FR", .timezone_id = "Europe/Paris", .screen = PixelSize{1440, 900}};
  const auto settings = resolve_launch_settings(host, {.locale = "de-DE", .viewport = PixelSize{1600, 800}});
  EXPECT_EQ(settings->accept_language, "de-DE,de;q=0.9");
  EXPECT_EQ(settings->timezone_id, "Europe/Paris");
  EXPECT_EQ(settings->screen, (PixelSize{1600, 900}));
  EXPECT_EQ(resolve_launch_settings({}, {})->locale, "en-US");

  for (const ExplicitContextOptions& bad : std::vector<ExplicitContextOptions>{{.locale = "en --no-sandbox"},
                                                                               {.locale = ""},
                                                                               {.accept_language = "en\r\nX: 1"},
                                                                               {.device_scale_factor = 0}}) {
    EXPECT_FALSE(resolve_launch_settings(host, bad));
  }
}

TEST_F(Stealth, TheOverrideNeedsBrandsThatMatchTheExecutable) {
  const json::Value answer = *json::parse(R"({
    "brands": [{"brand": "Not_A Brand", "version": "8"}, {"brand": "Chromium", "version": "156"}],
    "fullVersionList": [{"brand": "Chromium", "version": "156.0.1.2"}]})");
  const ChromeVersion version{{156, 0, 1, 2}};
  EXPECT_FALSE(materialize_fingerprint({{156, 0, 1, 3}}, answer));
  EXPECT_FALSE(materialize_fingerprint(version, nullptr));

  const HostProfile host{.system = HostSystem::MacOs};
  const LaunchSettings settings{.accept_language = "de-DE, de;q=0.9,en;q=0.5"};
  EXPECT_EQ(build_user_agent_override(host, version, settings, std::nullopt).error(),
            "no committed fingerprint exists for Chrome major 156");
  const json::Value params =
      build_user_agent_override(host, version, settings, materialize_fingerprint(version, answer))->params;
  EXPECT_EQ(params.at("acceptLanguage"), "de-DE,de,en");
  EXPECT_EQ(params.at_pointer("/userAgentMetadata/brands"), answer.at("brands"));
  EXPECT_THAT(json::View(params)["userAgent"].string_or(""), HasSubstr("Mac OS X"));

  // The page's platform is the host's, and agrees with the architecture hint.
  const auto fingerprint = materialize_fingerprint(version, answer);
  for (const auto& [architecture, platform] :
       std::vector<std::pair<const char*, const char*>>{{"x86", "Linux x86_64"}, {"arm", "Linux aarch64"}}) {
    const HostProfile linux_host{.system = HostSystem::Linux, .architecture = architecture};
    const json::Value linux_params = build_user_agent_override(linux_host, version, settings, fingerprint)->params;
    EXPECT_EQ(linux_params.at("platform"), platform);
    EXPECT_EQ(linux_params.at_pointer("/userAgentMetadata/architecture"), architecture);
    EXPECT_THAT(json::View(linux_params)["userAgent"].string_or(""), HasSubstr("(X11; Linux x86_64)"));
  }
}

TEST_F(Stealth, TheSingleProxyIsTheFirstThatIsSet) {
  set("PLAYWRIGHT_PROXY_SERVER", "last.example:3128");
  EXPECT_EQ(read_proxy_settings()->single, ProxyEntry{.server = "http://last.example:3128"});
  set("BRIGHT_DATA_SERVER", "https://provider.example");
  set("BRIGHT_DATA_USERNAME", "u");
  set("BRIGHT_DATA_PASSWORD", "p%40");
  EXPECT_EQ(read_proxy_settings()->single, (ProxyEntry{"https://provider.example", "u", base::SecretString("p%40")}));
  set("GALVERTINE_PROXY", "SOCKS5://a%20b:p%40ss+@[::1]:1080/");
  EXPECT_EQ(read_proxy_settings()->single, (ProxyEntry{"socks5://[::1]:1080", "a b", base::SecretString("p@ss+")}));

  for (const char* bad : {"ftp://u:hunter2@h", "http://u:hunter2@h:99999", "http://u:12/hunter2@h", "u:hunter2@"}) {
    set("GALVERTINE_PROXY", bad);
    EXPECT_THAT(read_proxy_settings().error(), AllOf(HasSubstr("GALVERTINE_PROXY"), Not(HasSubstr("hunter2"))));
  }
}

TEST_F(Stealth, ThePoolComesFromTheListOrElseTheFile) {
  set("GALVERTINE_PROXY_FILE", "/no/such/file");
  EXPECT_THAT(read_proxy_settings().error(), HasSubstr("GALVERTINE_PROXY_FILE"));
  set("GALVERTINE_PROXY_FILE", file("pool", "# office\r\na:1\r\n\r\nb:2"));
  EXPECT_EQ(read_proxy_settings()->pool.entries,
            (std::vector<ProxyEntry>{{.server = "http://a:1"}, {.server = "http://b:2"}}));
  set("GALVERTINE_PROXY_LIST", "c:1, d:2\ne:3,");
  EXPECT_EQ(read_proxy_settings()->pool.entries.size(), 3);
}

}  // namespace
}  // namespace galvertine::stealth
