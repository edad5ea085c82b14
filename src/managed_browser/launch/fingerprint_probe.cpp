#include "managed_browser/launch/fingerprint_probe.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "async/socket.h"
#include "async/spawn.h"
#include "base/time.h"
#include "managed_browser/embedded_scripts.h"
#include "managed_browser/launch/chrome_launch.h"
#include "protocol/bridge.h"

namespace galvertine::managed_browser {
namespace {

using protocol::BridgeReference;
using Fingerprint = std::optional<stealth::MaterializedFingerprint>;

constexpr std::string_view kChromeProbePage =
    "<!doctype html><meta charset=utf-8><title>Galvertine Chrome probe</title>";
constexpr std::size_t kRequestBufferBytes = 4096;
constexpr std::size_t kRequestHeadLimit = 16 * 1024;
constexpr base::Duration kNavigationTimeout = 10s;

// Answers one request with the probe page. It reads the whole head first and then waits for Chrome to close, since a
// socket closed with unread bytes is reset, and a reset can cost Chrome the page that it has just been sent.
Task<> serve_probe_connection(async::Socket connection) {
  std::array<char, kRequestBufferBytes> buffer{};
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kRequestHeadLimit) {
    const auto received = co_await connection.read_some(buffer);
    if (!received || *received == 0) co_return;
    head.append(buffer.data(), *received);
  }
  const std::string response = fmt::format(
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\n"
      "Cache-Control: no-store\r\nConnection: close\r\n\r\n{}",
      kChromeProbePage.size(), kChromeProbePage);
  if (!co_await connection.write_all(response)) co_return;
  co_await connection.shutdown_send();
  for (;;) {
    const auto received = co_await connection.read_some(buffer);
    if (!received || *received == 0) co_return;
  }
}

// Serves every connection, whatever it asks for: Chrome may open more than one, and use any of them.
Task<> serve_chrome_probe_page(async::Listener listener) {
  async::TaskSet connections;
  for (;;) {
    auto connection = co_await listener.accept();
    if (!connection) co_return;
    connections.spawn(serve_probe_connection(*std::move(connection)));
  }
}

// The throwaway browser, as far as it has got.
class ProbeBrowser {
 public:
  ProbeBrowser(protocol::RpcPeer& peer, BridgeReference browser_type)
      : peer_(peer), browser_type_(std::move(browser_type)) {}

  protocol::RpcTask<void> open(json::Object launch_options) {
    browser_ = CO_TRY(co_await create(browser_type_, "launch", {std::move(launch_options)},
                                      "fingerprint probe BrowserType.launch() did not return a Browser reference"));
    context_ =
        CO_TRY(co_await create(*browser_, "newContext", {json::Object{{"ignoreHTTPSErrors", true}}},
                               "fingerprint probe Browser.newContext() did not return a BrowserContext reference"));
    page_ = CO_TRY(co_await create(*context_, "newPage", {},
                                   "fingerprint probe BrowserContext.newPage() did not return a Page reference"));
    co_return {};
  }

  Task<Fingerprint> ask(std::string url, stealth::ChromeVersion version) {
    const json::Object options{{"timeout", base::to_millis(kNavigationTimeout)}};
    const auto navigation = co_await protocol::bridge_call(peer_, *page_, "goto", {url, options});
    if (!navigation) co_return std::nullopt;
    response_ = navigation->value.reference();
    const auto answer = co_await protocol::bridge_evaluate(peer_, *page_, js::kChromeProbe);
    co_return answer ? stealth::materialize_fingerprint(version, *answer) : std::nullopt;
  }

  Task<> close() {
    if (context_) co_await async::ignore_result(protocol::bridge_call(peer_, *context_, "close"));
    if (browser_) co_await async::ignore_result(protocol::bridge_call(peer_, *browser_, "close"));
    protocol::ReleaseList objects(peer_);
    for (const auto& object : {response_, page_, context_, browser_}) {
      if (object) objects.add(*object);
    }
    objects.add(browser_type_);
    co_await async::ignore_result(objects.release());
  }

 private:
  protocol::RpcTask<BridgeReference> create(const BridgeReference& parent, std::string_view method,
                                            protocol::BridgeArgs args, std::string_view complaint) {
    auto object =
        CO_TRY(co_await protocol::bridge_call_for_reference(peer_, parent, method, std::move(args), complaint));
    co_return object.detach();
  }

  protocol::RpcPeer& peer_;
  BridgeReference browser_type_;
  std::optional<BridgeReference> browser_;
  std::optional<BridgeReference> context_;
  std::optional<BridgeReference> page_;
  std::optional<BridgeReference> response_;
};

}  // namespace

protocol::RpcTask<Fingerprint> probe_browser_fingerprint(protocol::RpcPeer& peer, json::Object launch_options,
                                                         stealth::ChromeVersion version) {
  BridgeReference browser_type = CO_TRY(co_await get_chromium_browser_type(
      peer, "Playwright.chromium did not return a browser-type reference for the fingerprint probe"));
  ProbeBrowser browser(peer, std::move(browser_type));

  auto listener = async::Listener::bind_loopback();
  if (!listener) {
    co_await browser.close();
    co_return std::nullopt;
  }
  const std::string url = listener->http_origin() + "/";
  const async::TaskHandle responder = async::spawn(serve_chrome_probe_page(*std::move(listener)));

  const auto opened = co_await browser.open(std::move(launch_options));
  Fingerprint fingerprint;
  if (opened) fingerprint = co_await browser.ask(url, version);
  co_await browser.close();
  if (!opened) co_return fail(opened.error());
  co_return fingerprint;
}

}  // namespace galvertine::managed_browser
