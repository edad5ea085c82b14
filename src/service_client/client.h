// One operation's conversation with the hosted decision service. Build a client when the operation starts, and pass it
// to the calls of "service_client/calls/decision.h" and "service_client/calls/exchanges.h".
//
// Calls may overlap. Each may be abandoned at any wait: it ends at once and posts nothing more. The client must outlive
// its calls.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "async/semaphore.h"
#include "service_client/connection.h"
#include "service_client/retry.h"
#include "service_client/sealing/envelope.h"

namespace galvertine::service_client {

inline constexpr std::string_view kProtocolVersion = "agent-decision-v2";
inline constexpr std::string_view kExecutionProtocolVersion = "resolved-actions-v1";

// Stays the same over all attempts at one request.
struct RequestIdentity {
  std::string run_id;
  std::string request_id;
  std::uint64_t client_seq = 0;
};

class HostedDecisionClient {
 public:
  // Use `new_hosted_decision_client`, which checks these.
  HostedDecisionClient(ServiceConnection connection, base::SecretString api_key, std::string run_id);

  const std::string& run_id() const { return run_id_; }

  HostedResult<RequestIdentity> next_request_identity();

  // Seals and posts the payload, anew for every attempt that `RetryState` allows. Gives the body of the final answer,
  // or null when that had none.
  Task<HostedResult<json::Value>> send(PayloadWriter payload);

 private:
  enum class KeyUse { Cached, Fresh };

  Task<Verdict> attempt(const PayloadWriter& payload, RetryState& retries);
  Task<HostedResult<PayloadEncryptionKey>> discover_payload_encryption_key(KeyUse use);
  Task<HostedResult<ServiceAnswer>> post_encrypted_decision(SealedRequest sealed, std::string kid);

  ServiceConnection connection_;
  base::SecretString api_key_;
  std::string run_id_;
  std::uint64_t next_client_seq_ = 0;
  // Held across the fetch, so that overlapping calls share one.
  async::Mutex key_mutex_;
  std::optional<PayloadEncryptionKey> cached_key_;
};

// `request_timeout` applies to each HTTP request on its own. Only tests give a transport.
HostedResult<std::unique_ptr<HostedDecisionClient>> new_hosted_decision_client(
    base::SecretString api_key, base::Duration request_timeout, std::string run_id,
    std::unique_ptr<HttpTransport> transport = nullptr);

}  // namespace galvertine::service_client
