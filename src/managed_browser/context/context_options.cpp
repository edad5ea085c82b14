#include "managed_browser/context/context_options.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "protocol/bridge.h"

namespace galvertine::managed_browser {
namespace {

using protocol::BridgeKind;
using protocol::BridgeValue;

template <class T>
using Checked = Result<T, InvalidParams>;

constexpr std::string_view kManagedByRuntime = "is managed by Galvertine and cannot be overridden";

std::unexpected<InvalidParams> refuse(std::string_view option, std::string_view complaint) {
  return fail(InvalidParams{fmt::format("contextOptions.{} {}", option, complaint)});
}

// Nothing for an option that is missing, null or undefined.
std::optional<BridgeValue> take_option(json::Object& options, std::string_view name) {
  BridgeValue value = json::take(options, name);
  options.erase(name);
  if (value.is_null_or_undefined()) return std::nullopt;
  return value;
}

Checked<std::optional<std::string>> validate_context_option(json::Object& options, std::string_view name) {
  const auto value = take_option(options, name);
  if (!value) return std::nullopt;
  if (!value->string()) return refuse(name, "must be a string");
  return value->view().owned_string();
}

Checked<std::uint32_t> validate_screen_dimension(json::View screen, std::string_view name) {
  const std::uint64_t pixels = screen[name].uint64().value_or(0);
  if (pixels == 0 || pixels > std::numeric_limits<std::uint32_t>::max()) {
    return refuse(fmt::format("screen.{}", name), "must be a positive integer");
  }
  return static_cast<std::uint32_t>(pixels);
}

Checked<std::optional<stealth::PixelSize>> take_screen(json::Object& options) {
  const auto screen = take_option(options, "screen");
  if (!screen) return std::nullopt;
  if (screen->kind() != BridgeKind::Object) return refuse("screen", "must be an object with numeric width and height");
  const std::uint32_t width = TRY(validate_screen_dimension(screen->view(), "width"));
  const std::uint32_t height = TRY(validate_screen_dimension(screen->view(), "height"));
  if (screen->view().members().size() != 2) return refuse("screen", "only accepts width and height");
  return stealth::PixelSize{width, height};
}

Checked<std::optional<double>> take_device_scale_factor(json::Object& options) {
  const auto value = take_option(options, "deviceScaleFactor");
  if (!value) return std::nullopt;
  const std::optional<double> factor = value->view().number();
  if (!factor) return refuse("deviceScaleFactor", "must be a finite number");
  return factor;
}

// Leaves the other headers among the options.
Checked<std::optional<std::string>> take_accept_language(json::Object& options) {
  constexpr std::string_view kOption = "extraHTTPHeaders";
  const auto headers = take_option(options, kOption);
  if (!headers) return std::nullopt;
  if (headers->kind() != BridgeKind::Object) return refuse(kOption, "must be an object");

  std::optional<std::string> accept_language;
  json::Object kept;
  for (const json::Member* header : json::sorted_members(*headers->view().object())) {
    const std::string_view name = header->key();
    const std::string lowered = base::to_ascii_lower(name);
    if (lowered == "user-agent" || lowered.starts_with("sec-ch-ua")) {
      return refuse(fmt::format("{}.{}", kOption, name), kManagedByRuntime);
    }
    if (lowered != "accept-language") {
      kept.emplace(name, header->value());
      continue;
    }
    if (!header->value().is_string()) return refuse(kOption, "Accept-Language must be a string");
    if (accept_language) return refuse(kOption, "contains duplicate Accept-Language headers");
    accept_language = json::View(header->value()).owned_string();
  }
  if (!kept.empty()) options[kOption] = std::move(kept);
  return accept_language;
}

}  // namespace

Result<ContextOptionsIntake, InvalidParams> split_context_options(json::Object options) {
  for (const std::string_view name : {"userAgent", "isMobile", "hasTouch"}) {
    if (options.contains(name)) return refuse(name, kManagedByRuntime);
  }
  for (const std::string_view name : {"viewport", "proxy", "ignoreHTTPSErrors"}) options.erase(name);

  stealth::ExplicitContextOptions resolved;
  resolved.locale = TRY(validate_context_option(options, "locale"));
  resolved.timezone_id = TRY(validate_context_option(options, "timezoneId"));
  resolved.screen = TRY(take_screen(options));
  resolved.device_scale_factor = TRY(take_device_scale_factor(options));
  resolved.accept_language = TRY(take_accept_language(options));
  return ContextOptionsIntake{std::move(resolved), std::move(options)};
}

BrowserTask<ContextOptionsIntake> intake_context_options(protocol::RpcPeer& peer,
                                                         const protocol::SessionStartBrowserParams& params) {
  json::Object options;
  if (params.context_options) {
    protocol::BridgeReply reply = CO_TRY(co_await protocol::bridge_own_properties(peer, *params.context_options));
    if (reply.value.kind() != BridgeKind::Object) {
      co_return fail(protocol::RpcError::unexpected_value("bridge/ownProperties did not return an option object"));
    }
    options = std::move(reply.value).json().as_object();
  }
  ContextOptionsIntake intake = CO_TRY(split_context_options(std::move(options)));
  if (params.viewport) intake.explicit_options.viewport = {params.viewport->width, params.viewport->height};
  co_return intake;
}

}  // namespace galvertine::managed_browser
