/*
 * Runs the hosted client against an in-process FakeService, with waits measured on the test clock
 * instead of real time. A test scripts replies in the fake, runs one or more calls, then checks
 * the outcome text, the recorded key fetches and posts, and the time elapsed. The fake repeats its
 * last post reply, so a single scripted entry answers each attempt of a call. Calling reconnect
 * replaces client and fake together, which drops the cached key, the script and the records but
 * does not reset the clock.
 */
#include <set>

#include <gmock/gmock.h>

#include "base/random.h"
#include "fake_service.h"
#include "service_client/calls/decision.h"
#include "service_client/calls/exchanges.h"
#include "support/async_test.h"

namespace galvertine::service_client {
namespace {

using ::testing::Contains;
using ::testing::Pair;
using ::testing::StartsWith;

HttpResult plain(std::uint16_t status, std::string body = "") {
  return HttpResponse{status, {}, std::move(body)};
}

// The body is given in plain text. The header makes FakeService seal it under the content key of
// the post it answers, while an empty body goes out as it is.
HttpResult sealed(std::string body) {
  return HttpResponse{200, {{"x-response-encryption", "v1"}}, std::move(body)};
}

HttpResult good_decision() {
  return sealed(json::to_string(decision_answer()));
}

HttpResult broken(HttpFailure::Stage stage) {
  return fail(HttpFailure{stage, "reset"});
}

class HostedClient : public testing::AsyncTest {
 protected:
  HostedClient() { reconnect(); }

  void reconnect() {
    auto transport = std::make_unique<FakeService>();
    // The client owns the transport, so this raw pointer is taken before the move and is valid
    // only until the next reconnect.
    service = transport.get();
    client = new_hosted_decision_client(base::SecretString("secret"), 30s, "run", std::move(transport)).value();
  }

  Task<HostedResult<DecisionResponse>> decision() { return request_decision(*client, {}); }

  std::string outcome() {
    const auto response = run(decision());
    return response ? "decided" : response.error().text();
  }

  // The text of a post, with its random request id blanked.
  std::string posted(std::size_t index) {
    // The search string is 13 characters long, so the replacement starts at the id itself and
    // removes its 36 characters. Two posts that still differ after this differ in something other
    // than the id.
    std::string text = open_request(*service->posts.at(index).body).text;
    return text.replace(text.find(R"("requestId":")") + 13, 36, "");
  }

  FakeService* service = nullptr;
  std::unique_ptr<HostedDecisionClient> client;
};

// Each call leaves the later faults in place, so the message shows which check comes first. A key
// of one space and a timeout of 1 ns are enough to pass the first two checks.
TEST_F(HostedClient, ChecksItsConfigurationInOrder) {
  const auto fault = [](std::string key, base::Duration timeout) {
    return new_hosted_decision_client(base::SecretString(key), timeout, "").error().text();
  };
  EXPECT_EQ(fault("", 0s), "invalid hosted service client configuration: api key must not be empty");
  EXPECT_EQ(fault(" ", 0s), "invalid hosted service client configuration: request timeout must be greater than zero");
  EXPECT_EQ(fault(" ", 1ns), "invalid hosted service client configuration: run id must not be empty");
}

TEST_F(HostedClient, HoldsASealedConversation) {
  service->post_replies = {good_decision()};
  const DecisionResponse response = run(decision()).value();
  EXPECT_EQ(response.decision_id, "d1");
  // The sample answer also holds a zero usage inside costEstimate and a zero costUsd. These values
  // therefore prove that the outer usage and totalUsd are the ones read.
  EXPECT_EQ(response.usage.tokens, (TokenUsage{10, 2, 1}));
  EXPECT_EQ(response.usage.cost_usd, 0.25);

  const HttpRequest& fetch = service->key_fetches.at(0);
  EXPECT_EQ(fetch.url, "https://decision.galvertine.test/v2/payload-encryption-key");
  EXPECT_THAT(fetch.headers, Contains(Pair("Authorization", "Bearer secret")));
  const HttpRequest& post = service->posts.at(0);
  EXPECT_EQ(post.url, "https://decision.galvertine.test/v2/agent/decide");
  EXPECT_EQ(post.timeout, 30s);
  // ElementsAre also fixes the order and rules out further headers.
  EXPECT_THAT(post.headers,
              ::testing::ElementsAre(Pair("Authorization", "Bearer secret"), Pair("x-response-encryption", "v1"),
                                     Pair("Content-Type", "application/json")));
  EXPECT_EQ(posted(0), R"({"protocolVersion":"agent-decision-v2","executionProtocolVersion":"resolved-actions-v1",)"
                       R"("runId":"run","requestId":"","snapshotVersion":0,"clientSeq":0,"perception":{}})");
}

TEST_F(HostedClient, RetriesThreeTimesWithOneIdentityAndFreshSeals) {
  // With the random source held at 0.5, the waits are 4, 8 and 16 s, so the elapsed time can be
  // compared exactly.
  const base::ScopedRandomSource halfway([] { return 0.5; });
  service->post_replies = {plain(503)};
  EXPECT_EQ(outcome(), "v2 decision service error (503): service returned 503");
  EXPECT_EQ(elapsed(), 4s + 8s + 16s);

  // One distinct text means that the request id survives the retries. Four distinct IVs and
  // content keys mean that each of the four attempts was sealed anew instead of being sent again
  // as it was.
  std::set<std::string> texts, ivs, keys;
  for (const HttpRequest& post : service->posts) {
    const OpenedRequest opened = open_request(*post.body);
    texts.insert(opened.text);
    ivs.insert(json::to_string(opened.envelope.at("iv")));
    keys.emplace(opened.content_key.bytes());
  }
  EXPECT_EQ(texts.size(), 1u);
  EXPECT_EQ(ivs.size(), 4u);
  EXPECT_EQ(keys.size(), 4u);
}

TEST_F(HostedClient, DecidesWhatIsWorthAnotherAttempt) {
  // A stale key earns one new fetch and one more post. When the reply repeats, the second stale
  // answer is final, which gives two fetches and two posts.
  const HttpResult stale = plain(409, R"({"error": "encryption_key_stale"})");
  // Waiting on a decision in progress does not use up the ordinary retries: one stale reply, five
  // busy ones and the answer make seven posts. A 202 without this code does count, and ends after
  // four.
  const HttpResult busy = plain(202, R"({"error": "decision_in_progress"})");
  // Empty key_replies let the fake serve a valid key. Key fetches and posts share one allowance of
  // four attempts: with key replies 429 and a failed send, the third attempt fetches a key and
  // posts, and the fourth posts again with the cached key, so the row expects three fetches and
  // two posts.
  const struct {
    std::deque<HttpResult> key_replies, post_replies;
    std::size_t key_fetches, posts;
    // Compared as a prefix, because some messages end in detail that the table does not pin down.
    std::string outcome;
  } cases[] = {
      {{}, {stale, busy, busy, busy, busy, busy, good_decision()}, 2, 7, "decided"},
      {{}, {plain(200, json::to_string(decision_answer()))}, 1, 1, "decided"},
      {{}, {stale}, 2, 2, "v2 decision service error (409): encryption_key_stale"},
      {{}, {plain(401, R"({"error": {"message": "bad key"}})")}, 1, 1, "v2 decision service error (401): bad key"},
      {{}, {plain(302)}, 1, 1, "v2 decision service error (302): service returned 302"},
      {{}, {plain(500, R"({"retryable": false})")}, 1, 1, "v2 decision service error (500)"},
      {{},
       {plain(503, R"({"retryable": true, "error": {"code": "content_filter"}})")},
       1,
       1,
       "v2 decision service error (503)"},
      {{}, {plain(202)}, 1, 4, "v2 decision service error (202): decision still in progress"},
      {{},
       {sealed(R"({"retryable": true})")},
       1,
       4,
       "v2 decision response protocol error: unsupported v2 decision response field retryable"},
      {{}, {sealed("not json")}, 1, 1, "v2 decision response protocol error: response body must be a JSON object"},
      {{}, {sealed("")}, 1, 4, "v2 decision response is not a valid encrypted envelope: "},
      {{}, {broken(HttpFailure::Stage::ReadingBody)}, 1, 4, "v2 decision response network error: reset"},
      {{plain(429), broken(HttpFailure::Stage::Sending)}, {plain(408)}, 3, 2, "v2 decision service error (408)"},
      {{plain(401)}, {}, 1, 0, "payload encryption key service error (401): service returned 401"},
      {{plain(200)}, {}, 1, 0, "payload encryption key response is invalid: payload JSON serialization failed: "},
      {{plain(200, json::to_string(key_answer())), plain(503)}, {stale, good_decision()}, 3, 2, "decided"},
  };
  for (const auto& expected : cases) {
    // The pointer difference is the row's index, which names the failing row in the output.
    SCOPED_TRACE(&expected - cases);
    // Without a new client, the key cached by the previous row would lower this row's fetch count.
    reconnect();
    service->key_replies = expected.key_replies;
    service->post_replies = expected.post_replies;
    EXPECT_THAT(outcome(), StartsWith(expected.outcome));
    EXPECT_EQ(service->key_fetches.size(), expected.key_fetches);
    EXPECT_EQ(service->posts.size(), expected.posts);
  }
}

TEST_F(HostedClient, NeverAcceptsAForgedOrOversizedAnswer) {
  // Neither failure carries a hint, so each retry waits half of its ceiling.
  const base::ScopedRandomSource halfway([] { return 0.5; });
  service->post_replies = {good_decision()};
  // A failed authentication is retried like a lost answer, so the spoilt reply is asked for four
  // times before the call gives up.
  service->flip_tag_bit = true;
  EXPECT_EQ(outcome(), "v2 decision response decryption failed: response authentication failed");
  EXPECT_EQ(service->posts.size(), 4u);
  EXPECT_EQ(elapsed(), 4s + 8s + 16s);

  // The new fake also starts without the flipped tag bit, so the second half fails on size alone.
  reconnect();
  // A few kilobytes that open to 64 MiB and a little more.
  service->post_replies = {sealed(json::to_string(decision_answer()) + std::string(kMaxOpenedResponseBytes, ' '))};
  EXPECT_EQ(outcome(), "v2 decision response decryption failed: decompressed response exceeds 67108864 bytes");
  EXPECT_EQ(service->posts.size(), 4u);
  // The clock runs on across reconnect, so both rounds of 28 s are counted.
  EXPECT_EQ(elapsed(), 2 * (4s + 8s + 16s));
}

TEST_F(HostedClient, GivesUpOnADecisionInProgressAfterTenMinutes) {
  service->post_replies = {plain(202, R"({"error": "decision_in_progress", "retryAfterMs": 120000})")};
  const HostedClientError error = run(decision()).error();
  EXPECT_EQ(error.text(), "v2 decision service error (202): decision remained in progress for 10 minutes");
  EXPECT_EQ(error.body, std::nullopt);
  // Posts go out at 0, 64 and so on up to 576 s, which makes ten. The last wait is cut to the
  // remaining 24 s, so the call ends at the limit and not at 640 s.
  EXPECT_EQ(elapsed(), 10min);
  EXPECT_EQ(service->posts.size(), 10u);  // The hint is capped at 64 s.

  // A final answer of another kind keeps its body, for the agent to read.
  reconnect();
  service->post_replies = {plain(202, R"({"retryable": false})")};
  EXPECT_EQ(run(decision()).error().body, patched(R"({"retryable": false})"));
}

TEST_F(HostedClient, PostsNothingMoreOnceAbandoned) {
  service->post_replies = {plain(429, R"({"retryAfterMs": 60000})"), good_decision()};
  auto call = start(decision());
  // The hint puts the next attempt at 60 s, so the abort lands while the call is still waiting to
  // retry.
  advance(59s);
  call.abort();
  advance(10min);
  EXPECT_EQ(service->posts.size(), 1u);
  // The fake dropped its 429 after the first post, so this call gets the good answer and shows
  // that the client still works after an abort.
  EXPECT_EQ(outcome(), "decided");
}

TEST_F(HostedClient, SharesAKeyUntilItIsStale) {
  service->post_replies = {good_decision()};
  run(async::join(decision(), decision()));
  // The request ids are blanked, so the difference left between these two otherwise equal calls is
  // their clientSeq.
  EXPECT_NE(posted(0), posted(1));
  // The fake's key states a lifetime of 300 s and is renewed 5 s early. One millisecond before 295
  // s it is still in use, and at 295 s the next call fetches a new one.
  advance(295s - 1ms);
  outcome();
  EXPECT_EQ(service->key_fetches.size(), 1u);
  advance(1ms);
  outcome();
  EXPECT_EQ(service->key_fetches.size(), 2u);
}

TEST_F(HostedClient, RunsTheThreeExchanges) {
  // Each exchange uses up one reply, so their order here must match the order of the calls below.
  service->post_replies = {
      sealed(R"({"status": "retrieval_complete", "session": {"n": 1}, "message": "found"})"),
      sealed(
          R"({"status": "memory_query_complete", "success": true, "value": null, "message": "yes", "contributorIds": []})"),
      sealed(R"({"status": "pending"})"),
  };
  const ExchangeContext context{.task = "t", .url = "u", .model = "m", .step_mode = StepMode{true, false}};
  const auto retrieved =
      run(run_retrieve_exchange(*client, context, {.request = "r", .capture = 7, .result_schema = true})).value();
  // Exchange posts have their members in alphabetical order, unlike a decision, which starts with
  // protocolVersion. The first exchange has no session yet and sends null.
  EXPECT_EQ(
      posted(0),
      R"({"clientSeq":0,"executionProtocolVersion":"resolved-actions-v1","model":"m","perception":{"elements":[],)"
      R"("stepMode":{"allowNavigation":true,"retrieval":false},"task":"t","title":"","url":"u"},)"
      R"("protocolVersion":"agent-decision-v2","requestId":"","retrievalExchange":{"capture":7,"kind":"retrieve",)"
      R"("request":"r","resultSchema":true,"session":null},"runId":"run","snapshotVersion":0})");

  // The session from the retrieve answer is handed back unchanged, and the service sees it again
  // as {"n":1}.
  EXPECT_EQ(run(run_query_memory_exchange(*client, context, "q", retrieved.session))->message, "yes");
  EXPECT_THAT(posted(1),
              ::testing::HasSubstr(R"("retrievalExchange":{"kind":"query","question":"q","session":{"n":1}})"));

  EXPECT_EQ(run(run_finalize_exchange(*client, context, retrieved.session)).error().text(),
            R"(v2 decision response protocol error: finalize exchange response has unexpected status "pending")");
  // The sequence number counts posts across the different exchanges of one client: 0, 1, then 2.
  EXPECT_THAT(posted(2), StartsWith(R"({"clientSeq":2,)"));
  EXPECT_THAT(posted(2), ::testing::HasSubstr(R"("retrievalExchange":{"kind":"finalize","session":{"n":1}})"));
}

}  // namespace
}  // namespace galvertine::service_client
