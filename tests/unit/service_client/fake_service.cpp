/*
 * Plays the service's side of the sealed conversation in memory, as the transport given to the
 * client. A request without a body is a key fetch and gets the public half of a generated RSA key.
 * A post is opened with the private half, and the content key found inside it seals the reply.
 * Both kinds are recorded before they are answered, so tests can count and open them afterwards.
 */
#include "fake_service.h"

#include <stdexcept>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "async/loop.h"
#include "base/encoding.h"
#include "json/parse.h"
#include "json/view.h"
#include "json/writer.h"
#include "service_client/sealing/gzip.h"

namespace galvertine::service_client {
namespace {

constexpr int kKeyBits = 3072;

unsigned char* bytes_of(std::string& text) {
  return reinterpret_cast<unsigned char*>(text.data());
}

std::string encode(std::string_view bytes) {
  return base::base64_encode(bytes, base::Base64::Url);
}

std::string decode(json::View text) {
  return base::base64_decode(text.string().value(), base::Base64::Url).value();
}

EVP_PKEY* private_key() {
  // Generated on first use and kept for the whole process, so the published modulus and the key
  // used for unwrapping belong together.
  static const std::shared_ptr<EVP_PKEY> key(EVP_RSA_gen(kKeyBits), EVP_PKEY_free);
  return key.get();
}

std::string modulus() {
  BIGNUM* number = nullptr;
  EVP_PKEY_get_bn_param(private_key(), OSSL_PKEY_PARAM_RSA_N, &number);
  // BN_bn2bin writes no leading zeros, but an RSA modulus of 3072 bits has its top bit set, so it
  // fills these 384 bytes exactly.
  std::string bytes(kKeyBits / 8, '\0');
  BN_bn2bin(number, bytes_of(bytes));
  BN_free(number);
  return bytes;
}

ContentKey unwrap(std::string wrapped) {
  const std::shared_ptr<EVP_PKEY_CTX> context(EVP_PKEY_CTX_new(private_key(), nullptr), EVP_PKEY_CTX_free);
  EVP_PKEY_decrypt_init(context.get());
  // The padding must be chosen before the two OAEP digests can be set. Both are SHA-256, to match
  // the RSA-OAEP-256 named in the key answer.
  EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING);
  EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), EVP_sha256());
  EVP_PKEY_CTX_set_rsa_mgf1_md(context.get(), EVP_sha256());
  // The unwrapped key is shorter than its wrapped form, so the buffer starts at the larger size
  // and is cut to the size reported.
  std::string key(wrapped.size(), '\0');
  std::size_t size = key.size();
  if (EVP_PKEY_decrypt(context.get(), bytes_of(key), &size, bytes_of(wrapped), wrapped.size()) != 1) {
    throw std::runtime_error("the content key does not unwrap");
  }
  return ContentKey(key.substr(0, size));
}

}  // namespace

// Merges top-level members only, so a nested object is replaced whole. Changing {"a":1,"b":2} by
// {"a":"$drop","b":3} gives {"b":3}.
json::Value patched(std::string_view base, std::string_view changes) {
  json::Value value = json::parse(base).value();
  const json::Value members = json::parse(changes).value();
  for (const auto& [key, member] : members.as_object()) {
    if (member == "$drop") {
      value.as_object().erase(key);
    } else {
      value.as_object()[key] = member;
    }
  }
  return value;
}

// The version and kid also appear in the context strings of open_request and seal_answer, so the
// three must change together.
json::Value key_answer(std::string_view changes) {
  return patched(R"({"version": "v1", "kid": "k1", "alg": "RSA-OAEP-256", "enc": "A256GCM", "cacheTtlSeconds": 300,
                     "expiresAt": "9999-01-01T00:00:00Z",
                     "publicKey": {"kty": "RSA", "use": "enc", "e": "AQAB", "n": ")" +
                     encode(modulus()) + R"("}})",
                 changes);
}

// The run and request ids deliberately differ from those sent, and the inner usage and costUsd are
// zero, so a reader that picks the wrong field shows up in the tests.
json::Value decision_answer(std::string_view changes) {
  return patched(R"({"executionProtocolVersion": "resolved-actions-v1", "status": "action_required", "decisionId": "d1",
      "runId": "other", "requestId": "other", "snapshotVersionAccepted": 0, "servedTier": "default",
      "actions": [{"kind": "goBack", "reasoning": "r"}], "imageTokenEstimates": [], "events": [{}],
      "usage": {"inputTokens": 10, "outputTokens": 2, "cachedInputTokens": 1},
      "costEstimate": {"source": "server_metered", "currency": "USD", "totalUsd": 0.25, "costUsd": 0, "model": "m",
                       "servedTier": "default", "usage": {"inputTokens": 0, "outputTokens": 0, "cachedInputTokens": 0}}})",
                 changes);
}

OpenedRequest open_request(std::string_view envelope_text) {
  const json::Value envelope = json::parse(envelope_text).value();
  const json::View members = envelope;
  const ContentKey key = unwrap(decode(members["wrappedKey"]));
  const GcmMessage message{decode(members["iv"]), decode(members["ciphertext"]), decode(members["tag"])};
  // The context string must equal, byte for byte, the one the client sealed with, or decryption
  // fails.
  const std::string compressed = gcm_decrypt(key, "POST\n/v2/agent/decide\nv1\nk1", message).value();
  return {envelope, key, compressed, gunzip_prefix(compressed, SIZE_MAX).value()};
}

std::string gzip(std::string_view text) {
  std::string compressed;
  json::BufferSink buffer(compressed);
  GzipSink sink(buffer);
  sink.append(text);
  // The gzip trailer is written only here, so the text is not complete before this call.
  sink.finish().value();
  return compressed;
}

json::Value seal_answer(std::string_view compressed, const ContentKey& content_key) {
  // The context begins with RESPONSE where a request has POST, so a sealed request cannot pass as
  // an answer even under the same key.
  GcmEncryptingSink cipher(content_key, "RESPONSE\n/v2/agent/decide\nv1\nk1");
  cipher.append(compressed);
  const GcmMessage message = cipher.finish().value();
  return json::Object{{"version", "v1"},
                      {"kid", "k1"},
                      {"enc", "A256GCM"},
                      {"zip", "gzip"},
                      {"iv", encode(message.iv)},
                      {"tag", encode(message.tag)},
                      {"ciphertext", encode(message.ciphertext)}};
}

Task<HttpResult> FakeService::send(HttpRequest request) {
  // Gives up control once before answering, so that joined calls can overlap as they would on a
  // network.
  co_await async::yield();
  if (!request.body) {
    key_fetches.push_back(request);
    if (key_replies.empty()) co_return HttpResponse{.status = 200, .body = json::to_string(key_answer())};
    const HttpResult reply = key_replies.front();
    key_replies.pop_front();
    co_return reply;
  }
  posts.push_back(request);
  // An empty script throws here instead of reading past the end. The last reply is never removed,
  // and so serves all later posts.
  HttpResult reply = post_replies.at(0);
  if (post_replies.size() > 1) post_replies.pop_front();
  if (reply && !reply->body.empty() && find_header(reply->headers, "x-response-encryption") == "v1") {
    // The key comes from this very post, so an answer cannot be opened with the content key of
    // another attempt.
    json::Value envelope = seal_answer(gzip(reply->body), open_request(*request.body).content_key);
    if (flip_tag_bit) {
      std::string tag = decode(envelope.at("tag"));
      // One flipped bit keeps the tag's length, so the envelope stays well formed and only
      // authentication can fail.
      tag.back() ^= 1;
      envelope.as_object()["tag"] = encode(tag);
    }
    // Applied last, so a test's own changes win over the sealed values and the flipped tag.
    reply->body = json::to_string(patched(json::to_string(envelope), envelope_changes));
  }
  co_return reply;
}

}  // namespace galvertine::service_client
