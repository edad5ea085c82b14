// The public key that the service publishes for sealing requests, and how long it may be used.
#pragma once

#include <string>
#include <string_view>

#include "base/time.h"
#include "service_client/sealing/crypto.h"

namespace galvertine::service_client {

// The only scheme there is, as keys and envelopes name it.
inline constexpr std::string_view kSealingVersion = "v1";
inline constexpr std::string_view kKeyWrapping = "RSA-OAEP-256";
inline constexpr std::string_view kContentEncryption = "A256GCM";

struct PayloadEncryptionKey {
  RsaPublicKey public_key;
  std::string kid;
  // From then on it is fetched anew.
  base::Instant stale_at;
};

// Reads and checks the body of the key endpoint's answer. The modulus must have 3072 to 4096 bits.
Result<PayloadEncryptionKey, std::string> read_payload_encryption_key(std::string_view body);

// A little before the earlier of the two limits. An `expires_at` that is not an RFC 3339 time sets none.
base::Instant key_cache_deadline(double cache_ttl_seconds, std::string_view expires_at);

}  // namespace galvertine::service_client
