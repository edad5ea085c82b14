/*
 * Encrypts and decrypts text under a content key, and wraps that key with an RSA public key.
 * GcmEncryptingSink starts the cipher in its constructor, takes text through append and yields IV,
 * ciphertext and tag from finish, while gcm_decrypt does the reverse in one call. Both go through
 * start_gcm, update and end_gcm in that order, as GCM needs the associated data before the text
 * and settles the tag at the end. Failures come back as empty optionals or as OpenSSL's reason
 * text.
 */
#include "service_client/sealing/crypto.h"

#include <utility>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include "base/numbers.h"
#include "base/random.h"

namespace galvertine::service_client {
namespace {

constexpr int kMaxModulusBits = 4096;
constexpr int kMaxExponentBits = 33;

// Ties an OpenSSL object to its free function. unique_ptr does not call the function on null, so a
// failed allocation can be wrapped first and tested afterwards.
template <class T>
std::unique_ptr<T, void (*)(T*)> owned(T* object, void (*free)(T*)) {
  return {object, free};
}

const unsigned char* as_input(std::string_view bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}
unsigned char* as_output(std::string& bytes) {
  return reinterpret_cast<unsigned char*>(bytes.data());
}

// OpenSSL queues errors per thread. Clearing the queue keeps this failure from being reported for
// a later one on the same thread.
std::string take_openssl_error() {
  const char* reason = ERR_reason_error_string(ERR_peek_last_error());
  ERR_clear_error();
  return reason ? reason : "unknown error";
}

// `output` has room for as many bytes as `input`, and may be the same bytes. Null makes the input associated data.
bool update(EVP_CIPHER_CTX* cipher, std::string_view input, unsigned char* output) {
  int written = 0;
  // OpenSSL takes the length as an int, so input over 2^31 - 1 bytes is refused here rather than
  // cut by the cast.
  return std::in_range<int>(input.size()) &&
         EVP_CipherUpdate(cipher, output, &written, as_input(input), static_cast<int>(input.size())) == 1;
}

enum class Direction { Decrypt = 0, Encrypt = 1 };

// No IV length is set, so OpenSSL reads its default of 12 bytes, and `iv` must hold that many. A
// null cipher, from a failed allocation, gives false.
bool start_gcm(EVP_CIPHER_CTX* cipher, Direction direction, const ContentKey& key, std::string_view iv,
               std::string_view associated_data) {
  return cipher &&
         EVP_CipherInit_ex(cipher, EVP_aes_256_gcm(), nullptr, as_input(key.bytes()), as_input(iv),
                           std::to_underlying(direction)) == 1 &&
         update(cipher, associated_data, nullptr);
}

// GCM holds nothing back, so its last step writes no bytes.
bool end_gcm(EVP_CIPHER_CTX* cipher) {
  // When decrypting, this is the step that compares the tag, so its result decides whether the
  // text may be used.
  unsigned char unused = 0;
  int written = 0;
  return EVP_CipherFinal_ex(cipher, &unused, &written) == 1;
}

auto big_number(std::string_view magnitude) {
  // Empty input gives the number zero, which create then refuses as even.
  return owned(BN_bin2bn(as_input(magnitude), base::saturating_cast<int>(magnitude.size()), nullptr), BN_free);
}

// Null on failure.
EVP_PKEY* new_rsa_key(const BIGNUM* modulus, const BIGNUM* exponent) {
  const auto builder = owned(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
  // The builder keeps pointers to both numbers until OSSL_PARAM_BLD_to_param, so they must outlive
  // that call.
  if (!builder || OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, modulus) != 1 ||
      OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, exponent) != 1) {
    return nullptr;
  }
  const auto parameters = owned(OSSL_PARAM_BLD_to_param(builder.get()), OSSL_PARAM_free);
  const auto context = owned(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), EVP_PKEY_CTX_free);
  EVP_PKEY* key = nullptr;
  if (parameters && context && EVP_PKEY_fromdata_init(context.get()) == 1) {
    // The result needs no check here: `key` stays null on failure, and create tests for that.
    EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, parameters.get());
  }
  return key;
}

}  // namespace

ContentKey ContentKey::generate() {
  std::string drawn = base::random_bytes(kBytes);
  const ContentKey key(drawn);
  // A plain string does not wipe itself as ContentKey does, so the drawn bytes are wiped by hand.
  OPENSSL_cleanse(drawn.data(), drawn.size());
  return key;
}

ContentKey::ContentKey(std::string_view bytes) {
  bytes.copy(bytes_.data(), bytes_.size());
}

ContentKey::~ContentKey() {
  // Unlike a plain memset, OPENSSL_cleanse is not optimized away for memory that is about to go
  // out of use.
  OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

// Members are set in the order of declaration, and sound_ must come last because start_gcm needs
// the cipher context and the IV. The tag gets its 16 bytes now, since finish has OpenSSL write
// into them.
GcmEncryptingSink::GcmEncryptingSink(const ContentKey& key, std::string_view associated_data)
    : cipher_(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free),
      message_{.iv = base::random_bytes(kGcmIvBytes), .tag = std::string(kGcmTagBytes, '\0')},
      sound_(start_gcm(cipher_.get(), Direction::Encrypt, key, message_.iv, associated_data)) {}

void GcmEncryptingSink::append(std::string_view bytes) {
  // After one failure the rest of the input is ignored, and finish reports it.
  if (!sound_ || bytes.empty()) return;
  // GCM output is as long as its input: after 10 bytes, 5 more go to offset 10 of 15. The pointer
  // is taken after the resize, which may move the buffer.
  const std::size_t offset = message_.ciphertext.size();
  message_.ciphertext.resize(offset + bytes.size());
  sound_ = update(cipher_.get(), bytes, as_output(message_.ciphertext) + offset);
}

std::optional<GcmMessage> GcmEncryptingSink::finish() {
  // The tag can be read only after the final step. The message is then moved out, so this is to be
  // called once.
  if (!sound_ || !end_gcm(cipher_.get()) ||
      EVP_CIPHER_CTX_ctrl(cipher_.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagBytes, message_.tag.data()) != 1) {
    return std::nullopt;
  }
  return std::move(message_);
}

std::optional<std::string> gcm_decrypt(const ContentKey& key, std::string_view associated_data, GcmMessage message) {
  const auto cipher = owned(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  // The text is decrypted over the ciphertext before the tag has been compared, and is returned
  // only if end_gcm succeeds. The tag must therefore be set before that step.
  const bool authentic =
      start_gcm(cipher.get(), Direction::Decrypt, key, message.iv, associated_data) &&
      update(cipher.get(), message.ciphertext, as_output(message.ciphertext)) &&
      EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagBytes, message.tag.data()) == 1 &&
      end_gcm(cipher.get());
  if (!authentic) return std::nullopt;
  return std::move(message.ciphertext);
}

Result<RsaPublicKey, std::string> RsaPublicKey::create(std::string_view modulus, std::string_view exponent) {
  const auto n = big_number(modulus);
  const auto e = big_number(exponent);
  if (!n || !e) return fail(take_openssl_error());
  // The lower bound on the size is left to read_payload_encryption_key, which asks for bits().
  if (BN_num_bits(n.get()) > kMaxModulusBits) return fail("modulus too large");
  if (!BN_is_odd(n.get())) return fail("invalid modulus");
  // An exponent of 1 would send the content key in the clear.
  if (!BN_is_odd(e.get()) || BN_is_one(e.get()) || BN_num_bits(e.get()) > kMaxExponentBits) {
    return fail("invalid exponent");
  }

  // shared_ptr runs its deleter even on a null pointer, which EVP_PKEY_free accepts.
  std::shared_ptr<EVP_PKEY> key(new_rsa_key(n.get(), e.get()), EVP_PKEY_free);
  if (!key) return fail(take_openssl_error());
  return RsaPublicKey(std::move(key));
}

int RsaPublicKey::bits() const {
  return EVP_PKEY_get_bits(key_.get());
}

Result<std::string, std::string> RsaPublicKey::wrap(const ContentKey& content_key) const {
  const auto context = owned(EVP_PKEY_CTX_new(key_.get(), nullptr), EVP_PKEY_CTX_free);
  // RSA output is as long as the modulus: 384 bytes for a 3072-bit key.
  std::string wrapped(static_cast<std::size_t>(EVP_PKEY_get_size(key_.get())), '\0');
  std::size_t size = wrapped.size();
  // The padding is set before the OAEP digest, which OpenSSL refuses under another padding. OAEP
  // with SHA-256 takes up 66 bytes, so the 32-byte key fits well within 384.
  const bool done = context && EVP_PKEY_encrypt_init(context.get()) == 1 &&
                    EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) == 1 &&
                    EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), EVP_sha256()) == 1 &&
                    EVP_PKEY_CTX_set_rsa_mgf1_md(context.get(), EVP_sha256()) == 1 &&
                    EVP_PKEY_encrypt(context.get(), as_output(wrapped), &size, as_input(content_key.bytes()),
                                     ContentKey::kBytes) == 1;
  if (!done) return fail(take_openssl_error());
  return wrapped;
}

}  // namespace galvertine::service_client
