// A page on the fake SDK with one still, uncovered element in the top document. Tests script what differs from that.
// Every test also checks that each object handed to the executor was released exactly once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "executor/embedded_scripts.h"
#include "executor/executor.h"
#include "executor/page/geometry.h"
#include "json/writer.h"
#include "support/async_test.h"
#include "support/fake_sdk.h"

namespace galvertine::executor {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using testing::SdkAnswer;
using testing::SdkRequest;
using ::testing::StartsWith;

class ExecutorTest : public testing::AsyncTest {
 protected:
  ExecutorTest();
  void TearDown() override;

  ActionResult execute(const actions::ExecutionAction& action);
  // The message of an action that must have acted on the page, or must have failed.
  std::string success(const actions::ExecutionAction& action);
  std::string failure(const actions::ExecutionAction& action);

  protocol::BridgeReference new_object(std::string kind);
  void expect_everything_released();

  void on_script(std::string_view script, testing::FakeSdk::Handler handler);
  // One JSON answer for each run of the script; the last is repeated.
  void on_script(std::string_view script, std::vector<std::string> answers);
  std::vector<SdkRequest> runs_of(std::string_view script) const;
  // Each run of the check of an action's target answers the next of `answers`, the last repeated: `kStands` for the
  // element that stands for the target, as the check hands it back, or else the JSON that its answer reads as.
  void on_check(std::vector<std::string> answers);
  std::vector<SdkRequest> checks() const;
  // The same for the search of the page for what stands for a target that its locator found nothing for.
  void on_search(std::vector<std::string> answers);
  std::vector<SdkRequest> searches() const;
  static constexpr std::string_view kStands = "stands";
  // The page calls that make a choice in a select, each of which is made unless a test says otherwise.
  static const std::string& choice_script();
  std::vector<SdkRequest> choices() const;

  // The arguments of each call of a method as JSON text, from the `first` on.
  std::vector<std::string> arguments_of(std::string_view method, std::size_t first = 0) const;
  std::vector<std::string> keys_pressed() const;
  // Positions in the requests sent: of the release of an object, and of the first request of a name.
  std::size_t release_of(std::string_view id) const;
  std::size_t first_of(std::string_view name) const;
  static Point point_of(const SdkRequest& request) { return {*request.arg(0).number(), *request.arg(1).number()}; }

  testing::FakeSdk sdk;
  ExecutionContext context = {.peer = sdk.peer(), .page = {"page", "Page"}, .container_symbol = "symbol"};
  std::vector<actions::TaskItem> tasks;
  actions::ExecutionTarget target = {
      .label = "Save", .tag = "button", .selector = "#save", .locator_steps = {actions::Locator{"#save"}}};
  std::optional<BoundingBox> box = BoundingBox{100, 200, 80, 40};

 private:
  void on_element_script(std::string script, std::vector<std::string> answers);

  std::vector<std::string> handed_out_;
};

}  // namespace galvertine::executor
