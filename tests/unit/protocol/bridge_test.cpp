/*
 * Checks the typed calls of the bridge protocol against a fake SDK: the requests they send, how
 * they judge the answers, and who releases the remote objects they return. The fixture's helpers
 * run one task and reduce it to a line of text, either the request that was sent or the error that
 * came back. The last two tests follow ownership instead, by comparing the ids that the SDK was
 * told to release, in order.
 */
#include "protocol/bridge.h"

#include <fmt/format.h>

#include "json/writer.h"
#include "protocol/page_state.h"
#include "support/async_test.h"
#include "support/fake_sdk.h"

namespace galvertine::protocol {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::IsEmpty;
using testing::SdkAnswer;
using ::testing::StartsWith;

class BridgeTest : public testing::AsyncTest {
 protected:
  // The method and params of the request that `task` sends, with references shortened to their ids.
  template <class T>
  std::string sent_by(Task<T> task) {
    (void)run(std::move(task));
    // The outcome of the call is ignored, since the last recorded request is what counts.
    json::Value params = sdk.requests().back().params;
    shorten_references(params);
    return sdk.requests().back().method + " " + json::to_string(params);
  }

  template <class T>
  std::string failure_of(RpcTask<T> task, std::string_view answer) {
    // The handler keeps a view of the answer, so the text must live until the task has run. The
    // next call registers its own answer.
    sdk.on_any([=](const testing::SdkRequest&) { return SdkAnswer::parsed(answer); });
    const auto result = run(std::move(task));
    return result ? "success" : result.error().text();
  }

  testing::FakeSdk sdk;
  RpcPeer& peer = sdk.peer();
  const BridgeReference page{"P", "Page"};
  const BridgeReference cdp{"S", "CDPSession"};

 private:
  static void shorten_references(json::Value& value) {
    // An encoded reference is itself a JSON object, so this test must come before the object
    // branch, which would otherwise walk into its members. Function markers are no references and
    // stay written out in full.
    if (const auto reference = as_reference(value)) {
      value = "@" + reference->id;
    } else if (json::Object* object = value.if_object()) {
      for (json::Member& member : *object) shorten_references(member.value());
    } else if (json::Array* array = value.if_array()) {
      for (json::Value& element : *array) shorten_references(element);
    }
  }
};

TEST_F(BridgeTest, RequestsHaveTheShapeThatTheSdkExpects) {
  EXPECT_EQ(sent_by(bridge_root(peer, "playwright")), R"(bridge/root {"name":"playwright"})");
  EXPECT_EQ(sent_by(bridge_get(peer, page, "mouse")), R"(bridge/get {"property":"mouse","target":"@P"})");
  // Two string literals in braces can also match a constructor that takes a pair of iterators, so
  // this pins that they arrive as two arguments.
  EXPECT_EQ(sent_by(bridge_call(peer, page, "m", {"a", "b"})),
            R"(bridge/call {"args":["a","b"],"method":"m","target":"@P"})");
  // The number 2.0 must not turn into 2, references are encoded among other arguments, and a
  // default BridgeValue is sent as null.
  EXPECT_EQ(sent_by(bridge_call(peer, page, "m", {json::Array{1, 2.0}, true, cdp, BridgeValue()})),
            R"(bridge/call {"args":[[1,2.0],true,"@S",null],"method":"m","target":"@P"})");
  EXPECT_EQ(
      sent_by(bridge_evaluate(peer, page, "f", {1})),
      R"(bridge/call {"args":[{"$galvertineBridge":"function","source":"f"},1],"method":"evaluate","target":"@P"})");
  EXPECT_EQ(sent_by(bridge_invoke(peer, "f", {page})),
            R"(bridge/invoke {"args":["@P"],"function":{"$galvertineBridge":"function","source":"f"}})");
  // A CDP command without params still sends an empty object as its second argument.
  EXPECT_EQ(sent_by(cdp_send_lifecycle_aware(peer, page, cdp, "DOM.enable")),
            R"(bridge/callLifecycleAware {"args":["DOM.enable",{}],"method":"send","page":"@P","target":"@S"})");
  EXPECT_EQ(sent_by(bridge_call_in_generations(peer, page, {.page = 1, .frame = 2}, cdp, "m", {})),
            R"(bridge/callLifecycleAware {"args":[],"frameGeneration":2,"method":"m","page":"@P","pageGeneration":1,)"
            R"("target":"@S"})");
  EXPECT_EQ(sent_by(bridge_create_flat_cdp_session(peer, cdp, "id")),
            R"(bridge/createFlatCdpSession {"parent":"@S","sessionId":"id"})");
  EXPECT_EQ(sent_by(bridge_subscribe(peer, cdp, "e", "s")),
            R"(bridge/subscribe {"event":"e","subscriptionId":"s","target":"@S"})");
  EXPECT_EQ(sent_by(bridge_release(peer, std::vector{page, cdp})), R"(bridge/release {"targets":["@P","@S"]})");
  // An empty list still makes a request; it is not skipped.
  EXPECT_EQ(sent_by(bridge_release(peer, std::vector<BridgeReference>())), R"(bridge/release {"targets":[]})");
  EXPECT_EQ(sent_by(request_page_resolve_live(peer, page, 2s)),
            R"(bridge/pageResolveLive {"page":"@P","successorWaitMs":2000})");
}

TEST_F(BridgeTest, TypedCallsCheckTheirAnswers) {
  const std::string unexpected = "bridge returned an unexpected value: ";
  EXPECT_EQ(failure_of(bridge_root(peer, "r"), R"("text")"), unexpected + "bridge/root did not return a reference");
  EXPECT_EQ(failure_of(bridge_release(peer, page), "[2]"), unexpected + "bridge/release did not return an object");
  EXPECT_EQ(failure_of(bridge_release(peer, page), R"({"released":-1})"),
            unexpected + "bridge/release did not return a released count");
  // Answers are not converted: the number 7 is no subscription ID, and below, the string "false"
  // is no flag.
  EXPECT_EQ(failure_of(bridge_subscribe(peer, cdp, "e", "s"), R"({"subscriptionId":7})"),
            unexpected + "bridge/subscribe did not return a subscription ID");
  EXPECT_EQ(failure_of(bridge_unsubscribe(peer, "s"), R"({"removed":"false"})"),
            unexpected + "bridge/unsubscribe did not return a removed flag");
  // A flag of false is a valid answer, not a failure.
  EXPECT_EQ(failure_of(bridge_unsubscribe(peer, "s"), R"({"removed":false})"), "success");
  EXPECT_EQ(failure_of(bridge_call_for_reference(peer, page, "m", {}, "no handle"), "null"), unexpected + "no handle");
  EXPECT_EQ(failure_of(bridge_get(peer, page, "p"), R"({"prototype":1})"), "forbidden bridge object key: prototype");
  EXPECT_EQ(failure_of(request_page_capture_state(peer, page), R"({"status":"Active"})"),
            "bridge returned an invalid lifecycle response: unknown variant `Active`, expected one of `active`, "
            "`crashed`, `closed`");
  // The generation and url are pasted in as raw JSON, which lets a case pass null or 1e3. Doubled
  // braces are how fmt writes a single one.
  const auto state = [](std::string_view generation, std::string_view url, std::string_view frame) {
    return fmt::format(R"({{"status":"active","pageGeneration":{},"url":{},"frames":[{}]}})", generation, url, frame);
  };
  const std::string frame = fmt::format(R"({{"frame":{},"generation":1,"url":"f","isMain":true}})",
                                        json::to_string(encode_bridge_reference(cdp)));
  // Here the frame is a bare string where an encoded reference belongs.
  const std::string plain = R"({"frame":"S","generation":1,"url":"f","isMain":true})";
  // The largest unsigned 64-bit number must be accepted, so generations cannot pass through a
  // double or a signed integer.
  EXPECT_EQ(failure_of(request_page_capture_state(peer, page), state("18446744073709551615", R"("u")", frame)),
            "success");
  const std::string invalid = "bridge returned an invalid lifecycle response: ";
  // A generation must be written as a non-negative integer; 1e3 is refused although its value is
  // whole.
  for (const std::string& answer : {state("-1", R"("u")", frame), state("1.5", R"("u")", frame),
                                    state("1e3", R"("u")", frame), state("1", "null", frame)}) {
    EXPECT_THAT(failure_of(request_page_capture_state(peer, page), answer), StartsWith(invalid)) << answer;
  }
  EXPECT_THAT(failure_of(request_page_capture_state(peer, page), state("1", R"("u")", plain)),
              AllOf(StartsWith(invalid), EndsWith("expected a bridge reference")));
  // A malformed answer fails its own call and leaves the connection open for others.
  EXPECT_FALSE(peer.is_closed());
}

TEST_F(BridgeTest, CdpParamsThatTheBridgeCannotCarryAreNotSent) {
  // The forbidden key is found while the params are encoded, so the error arises locally and no
  // request goes out.
  const auto sent = run(cdp_send(peer, cdp, "Network.setExtraHTTPHeaders", {{"__proto__", 1}}));
  EXPECT_EQ(sent.error().kind(), RpcError::Kind::BridgeWire);
  EXPECT_THAT(sdk.requests(), IsEmpty());
}

TEST_F(BridgeTest, ReadsTheSdksAccountOfAPage) {
  // The two references just need to differ, so that a mix-up of frame and parentFrame would show.
  // A null ownerKey must read as absent, and the unknown member x below is ignored.
  const json::Object frame{{"frame", encode_bridge_reference(cdp)},
                           {"generation", 4},
                           {"url", "f"},
                           {"isMain", false},
                           {"ownerKey", nullptr},
                           {"parentFrame", encode_bridge_reference(page)}};
  sdk.on("bridge/pageCaptureState", json::Object{{"status", "crashed"},
                                                 {"pageGeneration", 3},
                                                 {"url", "u"},
                                                 {"frames", json::array_of(std::array{frame})},
                                                 {"x", 1}});
  const PageCaptureState state = run(request_page_capture_state(peer, page)).value();
  EXPECT_EQ(state.status, PageCaptureStatus::Crashed);
  EXPECT_EQ(state.frames.at(0).frame, cdp);
  EXPECT_EQ(state.frames.at(0).parent_frame, page);
  EXPECT_EQ(state.frames.at(0).owner_key, std::nullopt);

  sdk.on("bridge/pageResolveLive", SdkAnswer::parsed(R"({"outcome":"rebound","oldStatus":"closed","pagesLive":1})"));
  const PageResolveLiveReport report = run(request_page_resolve_live(peer, page, 2s)).value();
  EXPECT_EQ(report.outcome, PageLiveness::Rebound);
  EXPECT_EQ(report.old_status, PageCaptureStatus::Closed);
  // The answer has no total, which is reported as -1 so that it cannot be mistaken for zero pages.
  EXPECT_EQ(report.pages_total, -1);
}

TEST_F(BridgeTest, AnOwnedObjectIsReleasedExactlyOnceUnlessDetached) {
  {
    OwnedReference dropped(peer, {"dropped", "k"});
    OwnedReference overwritten(peer, {"overwritten", "k"});
    // The assignment releases the object that the target held and passes on the other, so
    // "dropped" goes when this variable leaves the scope, last of all.
    overwritten = std::move(dropped);
    OwnedReference(peer, {"detached", "k"}).detach();
    OwnedReference awaited(peer, {"awaited", "k"});
    // A failed release counts as done: the first call reports the error, and the second succeeds
    // without a new request.
    sdk.on("bridge/release", SdkAnswer::error("GONE"));
    EXPECT_EQ(run(awaited.release()).error().kind(), RpcError::Kind::Remote);
    EXPECT_TRUE(run(awaited.release()));
    (void)OwnedReference(peer, {"abandoned", "k"}).release();
  }
  // Destructors cannot wait for an answer, so the releases they start need the loop to run before
  // they can be checked.
  run_until_idle();
  // The id "detached" is missing because detach gave up ownership. The id "abandoned" is there
  // although its release task was discarded without being run.
  EXPECT_THAT(sdk.released(), ElementsAre("overwritten", "awaited", "abandoned", "dropped"));
}

TEST_F(BridgeTest, ALateObjectIsReleasedOnlyForACallerThatWouldHaveOwnedIt) {
  // The SDK holds its answer back so that the caller can be gone before it comes. Each answer goes
  // to the latest request, so it has to be given before the next call starts.
  sdk.on("m", SdkAnswer::hold());
  start(bridge_call(peer, page, "m")).abort();
  // A plain call does not make its caller an owner, so this object must stay out of the list of
  // released ids.
  sdk.answer(sdk.last("m"), BridgeReference{"borrowed", "k"});

  start(bridge_call_for_reference(peer, page, "m", {}, "")).abort();
  sdk.answer(sdk.last("m"), BridgeReference{"late", "k"});

  auto caller = start(bridge_call_for_reference(peer, page, "m", {}, ""));
  // The answer comes before the abort, but the caller has not resumed to take it, so the object
  // still has to be released.
  sdk.answer(sdk.last("m"), BridgeReference{"unread", "k"});
  caller.abort();

  sdk.on("bridge/createFlatCdpSession", SdkAnswer::hold());
  start(bridge_create_flat_cdp_session(peer, page, "id")).abort();
  sdk.answer(sdk.last("bridge/createFlatCdpSession"), BridgeReference{"flat", "k"});

  start(bridge_call_for_objects(peer, page, "m")).abort();
  // This kind of call may get one reference or an array. In the array below, the text is passed
  // over and both references are released in their order.
  sdk.answer(sdk.last("m"), BridgeReference{"single", "k"});
  start(bridge_call_for_objects(peer, page, "m")).abort();
  const json::Array frames{encode_bridge_reference({"first", "k"}), "text", encode_bridge_reference({"second", "k"})};
  sdk.answer(sdk.last("m"), frames);

  run_until_idle();
  EXPECT_THAT(sdk.released(), ElementsAre("late", "unread", "flat", "single", "first", "second"));
}

}  // namespace
}  // namespace galvertine::protocol
