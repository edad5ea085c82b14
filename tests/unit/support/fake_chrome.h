// Scripts a FakeSdk to behave like Playwright with a healthy Chrome, so that sessions can be provisioned without one.
//
// Objects are numbered from 1 in the order they are made: "browser1" with its browser-level session "cdp1", "context1"
// with the browserContextId "ctx1", and "page1". Throwaway browsers, their contexts and pages are all "probe".
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "support/fake_sdk.h"
#include "support/files.h"

namespace galvertine::testing {

class FakeChrome {
 public:
  static constexpr std::string_view kVersion = "150.0.1.2";

  // `notify` is given the params of each "bridge/event" notification.
  FakeChrome(FakeSdk& sdk, std::function<void(json::Value)> notify);

  // What the executable prints when it is asked for its version.
  void set_version_output(std::string_view text);

  // The notification for an event of a CDP session. Throws when nothing has subscribed to it.
  json::Object notification(std::string_view session, std::string_view event, json::Value params) const;
  void emit(std::string_view session, std::string_view event, json::Value params) const;

  // The params of "Target.attachedToTarget" for the paused target "<session>-target". A flat session is named after its
  // session id.
  static json::Object attachment(std::string_view session, std::string_view type, std::string_view context = "ctx1");

 private:
  void script_objects();

  FakeSdk& sdk_;
  std::function<void(json::Value)> notify_;
  TemporaryDirectory directory_;
  ScopedEnvironment chrome_path_{"CHROME_PATH", directory_.path() / "chrome"};
  int browsers_ = 0;
  int pages_ = 0;
  json::Array context_ids_;
};

}  // namespace galvertine::testing
