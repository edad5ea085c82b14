/*
 * Turns a payload into one final answer of the decision service: fetch the encryption key, seal,
 * post, open the answer, and go round again as the verdict says. `send` runs that loop with a
 * `RetryState` of its own for each call, and `attempt` makes one round of it. Overlapping calls
 * share the connection, the sequence counter and the cached key, which is read and replaced only
 * under its mutex. Sealing and opening run on the pool.
 */
#include "service_client/client.h"

#include <limits>
#include <utility>

#include "async/pool.h"
#include "async/timer.h"
#include "base/ids.h"

namespace galvertine::service_client {
namespace {

using Kind = HostedClientError::Kind;

// Asks for a sealed answer, and marks one.
constexpr std::string_view kEncryptionHeader = "x-response-encryption";

static_assert(kMaxAnswerBodyBytes <= kMaxOpenedResponseBytes, "a body is never read that could not be opened");

// Only a header equal to `kSealingVersion` leads to opening; with none, or another value, the body
// is parsed as it came. The name must be lower case, as `HttpHeaders` stores names that way. A
// body that fails to open gives that error, whatever the status was.
HostedResult<ServiceAnswer> open_answer(HttpResponse response, const ContentKey& content_key, std::string_view kid) {
  if (find_header(response.headers, kEncryptionHeader) == kSealingVersion) {
    response.body = TRY(open_response_envelope(response.body, content_key, kid));
  }
  return plain_answer(std::move(response));
}

}  // namespace

HostedDecisionClient::HostedDecisionClient(ServiceConnection connection, base::SecretString api_key, std::string run_id)
    : connection_(std::move(connection)), api_key_(std::move(api_key)), run_id_(std::move(run_id)) {}

HostedResult<RequestIdentity> HostedDecisionClient::next_request_identity() {
  // The greatest value is never handed out, so the counter cannot wrap to 0 and repeat numbers.
  // Calls get 0, 1, 2 and so on; a refused call changes nothing.
  if (next_client_seq_ == std::numeric_limits<std::uint64_t>::max()) {
    return fail(hosted_error(Kind::SequenceExhausted, {}));
  }
  return RequestIdentity{run_id_, base::random_uuid(), next_client_seq_++};
}

Task<HostedResult<json::Value>> HostedDecisionClient::send(PayloadWriter payload) {
  RetryState retries;
  while (true) {
    CO_TRY(retries.check_in_progress_limit());
    Verdict verdict = co_await attempt(payload, retries);
    if (std::holds_alternative<RefreshKey>(verdict)) {
      auto key = co_await discover_payload_encryption_key(KeyUse::Fresh);
      // After a successful fetch the verdict is still `RefreshKey`, which matches neither test
      // below, so the next attempt starts without a wait. A failed fetch puts the verdict of
      // `retries` in its place.
      if (!key) verdict = retries.after_key_failure(std::move(key).error());
    }
    if (auto* finish = std::get_if<Finish>(&verdict)) co_return std::move(*finish);
    if (const auto* wait = std::get_if<Wait>(&verdict)) co_await async::sleep_for(wait->delay);
  }
}

Task<Verdict> HostedDecisionClient::attempt(const PayloadWriter& payload, RetryState& retries) {
  auto key = co_await discover_payload_encryption_key(KeyUse::Cached);
  if (!key) co_return retries.after_key_failure(std::move(key).error());

  // The closure holds its own copies of payload and key, not references into this coroutine, which
  // may be abandoned meanwhile. A sealing failure ends the send without asking `retries`.
  auto sealed = co_await async::run_on_pool([payload, recipient = *key] { return seal_payload(payload, recipient); });
  if (!sealed) co_return Finish(fail(std::move(sealed).error()));

  auto answer = co_await post_encrypted_decision(*std::move(sealed), key->kid);
  if (!answer) co_return retries.after_post_failure(std::move(answer).error());
  co_return retries.after_answer(*std::move(answer));
}

Task<HostedResult<PayloadEncryptionKey>> HostedDecisionClient::discover_payload_encryption_key(KeyUse use) {
  const async::Permit turn = co_await key_mutex_.acquire();
  // Dropped before the fetch, so if that fails the cache stays empty and the next `Cached` call
  // fetches again instead of using the old key.
  if (use == KeyUse::Fresh) cached_key_.reset();
  if (cached_key_ && !base::has_passed(cached_key_->stale_at)) co_return *cached_key_;

  HttpResult response = co_await connection_.send(connection_.new_request(Endpoint::PayloadEncryptionKey, api_key_));
  if (!response) co_return fail(transport_error("payload encryption key discovery", response.error()));
  if (!is_success_status(response->status)) {
    co_return fail(service_error(Kind::KeyService, plain_answer(*std::move(response))));
  }

  auto key = failing_as(Kind::KeyResponseInvalid, read_payload_encryption_key(response->body));
  if (key) cached_key_ = *key;
  co_return key;
}

Task<HostedResult<ServiceAnswer>> HostedDecisionClient::post_encrypted_decision(SealedRequest sealed, std::string kid) {
  HttpRequest request = connection_.new_request(Endpoint::Decide, api_key_);
  request.headers.emplace_back(kEncryptionHeader, kSealingVersion);
  request.headers.emplace_back("Content-Type", "application/json");
  request.body = std::move(sealed.envelope);

  HttpResult response = co_await connection_.send(std::move(request));
  if (!response) co_return fail(transport_error("v2 decision", response.error()));
  // The status is not judged here: an error answer also comes back as a `ServiceAnswer`, for
  // `retries.after_answer` to decide on.
  co_return co_await async::run_on_pool([received = *std::move(response), content_key = sealed.content_key,
                                         kid]() mutable { return open_answer(std::move(received), content_key, kid); });
}

HostedResult<std::unique_ptr<HostedDecisionClient>> new_hosted_decision_client(
    base::SecretString api_key, base::Duration request_timeout, std::string run_id,
    std::unique_ptr<HttpTransport> transport) {
  if (api_key.empty()) return fail(hosted_error(Kind::InvalidConfiguration, "api key must not be empty"));
  ServiceConnection connection = TRY(ServiceConnection::create(request_timeout, std::move(transport)));
  if (run_id.empty()) return fail(hosted_error(Kind::InvalidConfiguration, "run id must not be empty"));
  return std::make_unique<HostedDecisionClient>(std::move(connection), std::move(api_key), std::move(run_id));
}

}  // namespace galvertine::service_client
