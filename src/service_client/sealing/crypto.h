// The two ciphers of the sealed conversation, over OpenSSL: AES-256-GCM, and RSA-OAEP with SHA-256 as hash and mask.
// Bytes are held in strings. Everything here may be used on any thread.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <openssl/types.h>

#include "base/result.h"
#include "json/sink.h"

namespace galvertine::service_client {

inline constexpr std::size_t kGcmIvBytes = 12;
inline constexpr std::size_t kGcmTagBytes = 16;

// An AES-256 key. Every copy wipes itself.
class ContentKey {
 public:
  static constexpr std::size_t kBytes = 32;

  static ContentKey generate();
  // Takes exactly `kBytes`.
  explicit ContentKey(std::string_view bytes);
  ContentKey(const ContentKey&) = default;
  ContentKey& operator=(const ContentKey&) = default;
  ~ContentKey();

  std::string_view bytes() const { return {bytes_.data(), bytes_.size()}; }

 private:
  std::array<char, kBytes> bytes_{};
};

struct GcmMessage {
  std::string iv;
  std::string ciphertext;
  std::string tag;
};

// Encrypts what it is given as it arrives, under a fresh IV, so that no plaintext is kept.
class GcmEncryptingSink final : public json::Sink {
 public:
  GcmEncryptingSink(const ContentKey& key, std::string_view associated_data);

  void append(std::string_view bytes) override;

  // Empty when any step failed.
  std::optional<GcmMessage> finish();

 private:
  std::shared_ptr<EVP_CIPHER_CTX> cipher_;
  GcmMessage message_;
  bool sound_;
};

// Empty when the message is not authentic. Its IV and tag have the sizes above.
std::optional<std::string> gcm_decrypt(const ContentKey& key, std::string_view associated_data, GcmMessage message);

class RsaPublicKey {
 public:
  // From big-endian magnitudes. Refuses a modulus that is even or has over 4096 bits, and an exponent that is not an
  // odd number from 3 to 2^33 - 1.
  static Result<RsaPublicKey, std::string> create(std::string_view modulus, std::string_view exponent);

  int bits() const;
  Result<std::string, std::string> wrap(const ContentKey& content_key) const;

 private:
  explicit RsaPublicKey(std::shared_ptr<EVP_PKEY> key) : key_(std::move(key)) {}

  std::shared_ptr<EVP_PKEY> key_;
};

}  // namespace galvertine::service_client
