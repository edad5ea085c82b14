/*
 * Seals a request payload into a JSON envelope and opens the envelope that comes back. Sealing
 * draws a content key, runs the payload through gzip into AES-GCM, wraps the key with RSA and
 * writes the binary parts as base64url. The caller gets the content key back and must hand it to
 * open_response_envelope with the request's kid, since the answer is encrypted under the same key.
 * Opening parses the envelope, checks its metadata, decodes, authenticates and then decompresses.
 */
#include "service_client/sealing/envelope.h"

#include <fmt/format.h>

#include "base/encoding.h"
#include "json/parse.h"
#include "json/record.h"
#include "service_client/sealing/gzip.h"

namespace galvertine::service_client {
namespace {

using json::field;
using Kind = HostedClientError::Kind;

constexpr std::string_view kCompression = "gzip";

// Binds a ciphertext to its direction, so that a request cannot be played back as its own answer.
std::string associated_data(std::string_view direction, std::string_view kid) {
  // Both ends must build these bytes alike, or authentication fails. The kid stands last, so a
  // line break inside it cannot shift the other parts.
  return fmt::format("{}\n/v2/agent/decide\n{}\n{}", direction, kSealingVersion, kid);
}

Result<GcmMessage, std::string> compress_and_encrypt(const PayloadWriter& payload, const ContentKey& content_key,
                                                     std::string_view kid) {
  // The cipher is declared before the gzip sink that writes into it, so that it also outlives it.
  GcmEncryptingSink cipher(content_key, associated_data("POST", kid));
  GzipSink gzip(cipher);
  json::Writer(gzip).value(payload);
  // gzip is finished before the cipher, because it still holds compressed bytes back and these
  // must be encrypted before the tag is made.
  if (const auto finished = gzip.finish(); !finished) {
    return fail("payload gzip compression failed: " + finished.error());
  }
  // A cipher failure during the streaming shows up here, as append returns nothing.
  auto message = cipher.finish();
  if (!message) return fail("AES-256-GCM encryption failed");
  return *std::move(message);
}

Result<SealedRequest, std::string> seal(const PayloadWriter& payload, const PayloadEncryptionKey& key) {
  // With a new key per envelope, a repeated attempt does not share its key with the one before.
  const ContentKey content_key = ContentKey::generate();
  const GcmMessage message = TRY(compress_and_encrypt(payload, content_key, key.kid));
  const auto wrapped_key = key.public_key.wrap(content_key);
  if (!wrapped_key) return fail("RSA key wrapping failed: " + wrapped_key.error());

  // The ciphertext runs to megabytes: it is encoded straight into an envelope sized for it.
  std::string envelope = json::to_sized_string([&](json::Writer& writer) {
    constexpr auto kUrl = base::Base64::Url;
    writer.begin_object()
        .member("version", kSealingVersion)
        .member("kid", key.kid)
        .member("alg", kKeyWrapping)
        .member("enc", kContentEncryption)
        .member("zip", kCompression)
        .key("wrappedKey")
        .base64(*wrapped_key, kUrl)
        .key("iv")
        .base64(message.iv, kUrl)
        .key("tag")
        .base64(message.tag, kUrl)
        .key("ciphertext")
        .base64(message.ciphertext, kUrl)
        .end_object();
  });
  // The caller needs this copy of the content key to open the answer. The local one wipes itself
  // on return.
  return SealedRequest{std::move(envelope), content_key};
}

// The members as they stand in the JSON: iv, tag and ciphertext remain base64url text until
// message_in decodes them.
struct ResponseEnvelope {
  std::string version;
  std::string kid;
  std::string enc;
  std::string zip;
  std::string iv;
  std::string tag;
  std::string ciphertext;
};

// clang-format off
constexpr auto kResponseEnvelope = json::lenient_record<ResponseEnvelope>("EncryptedResponseEnvelope",
    field("version",    &ResponseEnvelope::version),
    field("kid",        &ResponseEnvelope::kid),
    field("enc",        &ResponseEnvelope::enc),
    field("zip",        &ResponseEnvelope::zip),
    field("iv",         &ResponseEnvelope::iv),
    field("tag",        &ResponseEnvelope::tag),
    field("ciphertext", &ResponseEnvelope::ciphertext));
// clang-format on

// Every member counts, so one given twice is refused rather than taken at its last value.
json::ReadResult<ResponseEnvelope> read_envelope(std::string_view body) {
  return kResponseEnvelope(TRY(json::parse(body, {.repeated_members = json::RepeatedMembers::Refuse})));
}

auto invalid_metadata(std::string_view rule) {
  return fail(fmt::format("invalid response envelope metadata: {}", rule));
}

Result<std::string, std::string> decode_field(std::string_view name, std::string_view text) {
  auto bytes = base::base64_decode(text, base::Base64::Url);
  if (!bytes) return fail(fmt::format("response envelope field {} is not base64url", name));
  return *std::move(bytes);
}

// The ciphertext, which may be large, is decoded last, after the cheap checks have passed.
Result<GcmMessage, std::string> message_in(const ResponseEnvelope& envelope, std::string_view request_kid) {
  if (envelope.version != kSealingVersion) return invalid_metadata("version must be v1");
  if (envelope.enc != kContentEncryption) return invalid_metadata("enc must be A256GCM");
  if (envelope.zip != kCompression) return invalid_metadata("zip must be gzip");
  // The associated data is built from the request's kid, so an answer sealed under another kid
  // would fail authentication anyway. This check gives that case a message of its own.
  if (envelope.kid != request_kid) {
    return fail(fmt::format("response envelope kid {} does not match the request kid {}", envelope.kid, request_kid));
  }
  GcmMessage message;
  message.iv = TRY(decode_field("iv", envelope.iv));
  message.tag = TRY(decode_field("tag", envelope.tag));
  // gcm_decrypt has OpenSSL read 12 and 16 bytes whatever the strings hold, so shorter ones would
  // be read past their end.
  if (message.iv.size() != kGcmIvBytes || message.tag.size() != kGcmTagBytes) {
    return invalid_metadata("invalid AES-GCM parameters");
  }
  message.ciphertext = TRY(decode_field("ciphertext", envelope.ciphertext));
  return message;
}

Result<std::string, std::string> open(const ResponseEnvelope& envelope, const ContentKey& content_key,
                                      std::string_view request_kid) {
  GcmMessage message = TRY(message_in(envelope, request_kid));
  // Authentication comes before decompression, so zlib is not given bytes that fail the tag check.
  const auto compressed = gcm_decrypt(content_key, associated_data("RESPONSE", request_kid), std::move(message));
  if (!compressed) return fail("response authentication failed");
  // One byte over the limit is asked for, to tell a text that fits from a longer one: 67,108,864
  // bytes pass and 67,108,865 are refused. Asking for the limit alone would return a cut text as
  // if it were whole.
  auto text = gunzip_prefix(*compressed, kMaxOpenedResponseBytes + 1);
  if (!text) return fail("response payload is not valid gzip: " + text.error());
  if (text->size() > kMaxOpenedResponseBytes) {
    return fail(fmt::format("decompressed response exceeds {} bytes", kMaxOpenedResponseBytes));
  }
  return text;
}

}  // namespace

HostedResult<SealedRequest> seal_payload(const PayloadWriter& payload, const PayloadEncryptionKey& key) {
  return failing_as(Kind::PayloadEncryption, seal(payload, key));
}

HostedResult<std::string> open_response_envelope(std::string_view body, const ContentKey& content_key,
                                                 std::string_view request_kid) {
  // The error kind separates the two cases: NotEnvelope when the body cannot be read as an
  // envelope, ResponseDecryption when it can but a later check or step fails.
  const ResponseEnvelope envelope = TRY(failing_as(Kind::NotEnvelope, read_envelope(body)));
  return failing_as(Kind::ResponseDecryption, open(envelope, content_key, request_kid));
}

}  // namespace galvertine::service_client
