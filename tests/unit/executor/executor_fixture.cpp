/*
 * Registers default answers on the fake SDK, then lets tests replace them, run an action and read
 * back what was sent. Objects made by new_object are recorded in handed_out_, which is later held
 * against the releases that the SDK saw. Script handlers are told apart by exact script text, and
 * one that returns nullopt leaves the request to others. Before each action, execute checks the
 * last one's releases and clears both records, so the request readers then see the latest action
 * alone.
 */
#include "executor_fixture.h"

#include <map>
#include <memory>

#include "browser_assets/page_scripts.h"

namespace galvertine::executor {

ExecutorTest::ExecutorTest() {
  for (const char* name : {"locator", "frameLocator", "first", "mouse", "keyboard", "goto", "ownerFrame"}) {
    sdk.on(name, [this, name](const SdkRequest&) { return new_object(name); });
  }
  for (const char* name : {"elementHandle", "evaluateHandle"}) {
    // Both methods hand out the same kind, so ids read "ElementHandle1" whichever call made them.
    sdk.on(name, [this](const SdkRequest&) { return new_object("ElementHandle"); });
  }
  sdk.on("boundingBox", [this](const SdkRequest&) -> SdkAnswer {
    // `box` is read at each request, so a test may change or reset it after construction.
    if (!box) return {};
    return json::Object{{"x", box->x}, {"y", box->y}, {"width", box->width}, {"height", box->height}};
  });
  on_script(js::kBoxInOwnFrame, [this](const SdkRequest&) -> SdkAnswer {
    const BoundingBox own = box.value_or(BoundingBox{});
    return json::Object{{"x", own.x}, {"y", own.y}, {"width", own.width}, {"height", own.height}, {"inTopFrame", true}};
  });
  on_script(js::kScrollInfo, {R"({"isInViewport": true, "isNearBottom": false})"});
  on_script(js::kCentreIsCovered, {"false"});
  on_script(js::kRestoreWindowScroll, {"false"});
  on_script(js::kDescribePoint, {R"("BUTTON")"});
  on_script(js::kClickPoint, [](const SdkRequest& request) {
    // Measures the box sent with the request, not the fixture's own: 100, 200, 80, 40 gives the
    // point (140, 220).
    const auto side = [&](std::string_view name) { return *request.arg(1)["box"][name].number(); };
    return to_json(Point{side("x") + side("width") / 2, side("y") + side("height") / 2});
  });
  for (const auto& script : {js::kHoldsFocus, js::kIsConnected, js::kConnectedAfterFrames}) on_script(script, {"true"});
  on_script(choice_script(), {R"({"chosen": true})"});
}

// Covers the last action of a test, whose releases no later execute would check.
void ExecutorTest::TearDown() {
  expect_everything_released();
}

void ExecutorTest::expect_everything_released() {
  // Releases may still be pending when an action returns, so they are let through before the
  // comparison.
  run_until_idle();
  EXPECT_THAT(sdk.released(), ::testing::UnorderedElementsAreArray(handed_out_));
}

ActionResult ExecutorTest::execute(const actions::ExecutionAction& action) {
  // Each action starts with a clean history.
  expect_everything_released();
  // Cleared only after the check above, and together with the history; ids then start again from 0
  // for each action.
  handed_out_.clear();
  sdk.clear_history();
  return run(execute_action(context, action, tasks));
}

std::string ExecutorTest::success(const actions::ExecutionAction& action) {
  const ActionResult result = execute(action);
  EXPECT_TRUE(result.success && result.page_acted) << result.message;
  return result.message;
}

std::string ExecutorTest::failure(const actions::ExecutionAction& action) {
  const ActionResult result = execute(action);
  // Neither flag may be set: a failure that still acted on the page does not pass here.
  EXPECT_FALSE(result.success || result.page_acted) << result.message;
  return result.message;
}

protocol::BridgeReference ExecutorTest::new_object(std::string kind) {
  // The number is the count of objects of all kinds so far, taken before this one is added:
  // "locator0", then "ElementHandle1".
  return {handed_out_.emplace_back(kind + std::to_string(handed_out_.size())), kind};
}

void ExecutorTest::on_script(std::string_view script, testing::FakeSdk::Handler handler) {
  // The script is copied because the handler outlives the view passed in.
  sdk.on("evaluate", [script = std::string(script), handler](const SdkRequest& request) {
    return request.script() == script ? handler(request) : std::nullopt;
  });
}

void ExecutorTest::on_script(std::string_view script, std::vector<std::string> answers) {
  // The counter is shared so that it advances across calls and copies of the handler. With two
  // answers, runs take indexes 0, 1, 1; `answers` must not be empty.
  on_script(script, [answers, run = std::make_shared<std::size_t>()](const SdkRequest&) {
    return SdkAnswer::parsed(answers[std::min((*run)++, answers.size() - 1)]);
  });
}

std::vector<SdkRequest> ExecutorTest::runs_of(std::string_view script) const {
  std::vector<SdkRequest> runs = sdk.requests();
  std::erase_if(runs, [&](const SdkRequest& request) { return request.script() != script; });
  return runs;
}

void ExecutorTest::on_check(std::vector<std::string> answers) {
  // The container symbol is put in first, since the text must equal what the executor sends.
  on_element_script(browser_assets::with_container_symbol(js::kStandingTarget), std::move(answers));
}

std::vector<SdkRequest> ExecutorTest::checks() const {
  return runs_of(browser_assets::with_container_symbol(js::kStandingTarget));
}

void ExecutorTest::on_search(std::vector<std::string> answers) {
  on_element_script(browser_assets::with_container_symbol(js::kStandingUnlocated), std::move(answers));
}

std::vector<SdkRequest> ExecutorTest::searches() const {
  return runs_of(browser_assets::with_container_symbol(js::kStandingUnlocated));
}

void ExecutorTest::on_element_script(std::string script, std::vector<std::string> answers) {
  // What each handle that stands for no element reads as.
  const auto readings = std::make_shared<std::map<std::string, std::string, std::less<>>>();
  const auto run = std::make_shared<std::size_t>();
  sdk.on("evaluateHandle",
         [this, script, answers, readings, run](const SdkRequest& request) -> std::optional<SdkAnswer> {
           if (request.script() != script) return std::nullopt;
           const std::string& answer = answers[std::min((*run)++, answers.size() - 1)];
           if (answer == kStands) return new_object("ElementHandle");
           const protocol::BridgeReference handle = new_object("JSHandle");
           // Ids start again with each action, so a later "JSHandle2" must replace the reading of
           // an earlier one.
           readings->insert_or_assign(handle.id, answer);
           return handle;
         });
  sdk.on("jsonValue", [readings](const SdkRequest& request) -> std::optional<SdkAnswer> {
    const auto reading = readings->find(request.target);
    // A handle that this registration did not hand out is left to other handlers.
    if (reading == readings->end()) return std::nullopt;
    return SdkAnswer::parsed(reading->second);
  });
}

const std::string& ExecutorTest::choice_script() {
  static const std::string script = browser_assets::with_container_symbol(js::kChooseOptions);
  return script;
}

std::vector<SdkRequest> ExecutorTest::choices() const {
  return runs_of(choice_script());
}

std::vector<std::string> ExecutorTest::arguments_of(std::string_view method, std::size_t first) const {
  std::vector<std::string> calls;
  for (const SdkRequest& request : sdk.requests(method)) {
    // `first` must not exceed a call's argument count; 1 leaves out the script of an evaluate.
    calls.push_back(json::to_string(json::View(request.params)["args"].elements().subspan(first)));
  }
  return calls;
}

std::vector<std::string> ExecutorTest::keys_pressed() const {
  std::vector<std::string> keys;
  for (const SdkRequest& request : sdk.requests("press")) keys.emplace_back(*request.arg(0).string());
  return keys;
}

std::size_t ExecutorTest::release_of(std::string_view id) const {
  const std::vector<SdkRequest>& requests = sdk.requests();
  for (std::size_t index = 0; index < requests.size(); ++index) {
    if (requests[index].method != "bridge/release") continue;
    // One release request can carry several targets, so each is searched.
    for (const json::View released : json::View(requests[index].params)["targets"].elements()) {
      if (released["id"].string_or("") == id) return index;
    }
  }
  ADD_FAILURE() << id << " was not released";
  // The failure above does not end the test; the index returned is one past the last request.
  return requests.size();
}

std::size_t ExecutorTest::first_of(std::string_view name) const {
  const std::vector<SdkRequest>& requests = sdk.requests();
  const auto found = std::ranges::find(requests, name, &SdkRequest::name);
  EXPECT_NE(found, requests.end()) << "no " << name;
  return found - requests.begin();
}

}  // namespace galvertine::executor
