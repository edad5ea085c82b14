// The envelopes of the decide endpoint. A request is compressed and encrypted under a fresh content key, which travels
// wrapped for the service; the answer comes back under the same key. Both steps are heavy and belong on the pool.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "json/writer.h"
#include "service_client/error.h"
#include "service_client/sealing/payload_key.h"

namespace galvertine::service_client {

inline constexpr std::size_t kMaxOpenedResponseBytes = 64 * 1024 * 1024;

// Writes one JSON value. It owns what it writes, as it is called on the pool, once for every attempt.
using PayloadWriter = std::function<void(json::Writer&)>;

struct SealedRequest {
  // The body to post.
  std::string envelope;
  ContentKey content_key;
};

// Streams the payload through gzip into the cipher: neither its text nor its compressed form is ever held whole.
HostedResult<SealedRequest> seal_payload(const PayloadWriter& payload, const PayloadEncryptionKey& key);

// The text inside an answer's body.
HostedResult<std::string> open_response_envelope(std::string_view body, const ContentKey& content_key,
                                                 std::string_view request_kid);

}  // namespace galvertine::service_client
