#include <regex>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "base/encoding.h"
#include "base/random.h"
#include "fake_service.h"
#include "service_client/sealing/envelope.h"

namespace galvertine::service_client {
namespace {

using ::testing::StartsWith;

std::string jwk(std::size_t modulus_bytes, std::string_view exponent = "AQAB") {
  // The leading zero must not count towards the size.
  const std::string modulus = base::base64_encode('\0' + std::string(modulus_bytes, '\xFF'), base::Base64::Url);
  return fmt::format(R"({{"publicKey": {{"kty": "RSA", "n": "{}", "e": "{}"}}}})", modulus, exponent);
}

auto read_key(std::string_view changes = "{}") {
  return read_payload_encryption_key(json::to_string(key_answer(changes)));
}

TEST(PayloadKey, RefusesWeakOrForeignKeys) {
  EXPECT_TRUE(read_key(jwk(512)));
  const std::pair<std::string, std::string> cases[] = {
      {R"({"kid": "$drop"})", "payload JSON serialization failed: missing field `kid`"},
      {R"({"version": "V1"})", "invalid payload encryption key metadata: version must be v1"},
      {R"({"alg": "RSA-OAEP"})", "invalid payload encryption key metadata: alg must be RSA-OAEP-256"},
      {R"({"cacheTtlSeconds": 0})",
       "invalid payload encryption key metadata: cacheTtlSeconds must be positive and finite"},
      {R"({"publicKey": ["EC", "", ""]})", "invalid RSA public JWK: publicKey.kty must be RSA"},
      {R"({"publicKey": ["RSA", "", ""]})", "invalid RSA public JWK: publicKey.n must not be empty"},
      {jwk(384, "AQAB=="), "invalid RSA public JWK: publicKey.e is not base64url: "},
      {jwk(384, "AQ"), "invalid RSA public JWK: invalid exponent"},
      {jwk(513), "invalid RSA public JWK: modulus too large"},
      {jwk(256), "payload encryption public key is RSA-2048; at least RSA-3072 is required"},
  };
  for (const auto& [changes, expected] : cases) {
    const auto key = read_key(changes);
    EXPECT_THAT(key ? "accepted" : key.error(), StartsWith(expected));
  }
}

TEST(PayloadKey, RefusesAMemberGivenTwiceAndReadsWhatIsNotJsonAsNull) {
  const std::string answer = json::to_string(key_answer());
  const std::pair<std::string, std::string> cases[] = {
      {R"({"kid":"k2",)" + answer.substr(1), "payload JSON serialization failed: duplicate field `kid`"},
      {std::regex_replace(answer, std::regex(R"("kty":"RSA")"), R"("kty":"RSA","kty":"RSA")"),
       "payload JSON serialization failed: duplicate field `kty`"},
      {answer.substr(1),
       "payload JSON serialization failed: invalid type: null, expected struct "
       "PayloadEncryptionKeyResponse"},
  };
  for (const auto& [body, expected] : cases) {
    const auto key = read_payload_encryption_key(body);
    EXPECT_EQ(key ? "accepted" : key.error(), expected);
  }
}

TEST(PayloadKey, GoesStaleJustBeforeItsEarlierLimit) {
  const base::ManualClock clock;
  const auto in = [](base::Duration ahead) { return base::format_rfc3339(base::wall_now() + ahead, 6); };
  const auto lifetime = [](double ttl, std::string_view expiry) {
    return key_cache_deadline(ttl, expiry) - base::now();
  };
  EXPECT_EQ(lifetime(300, in(1h)), 295s);
  EXPECT_EQ(lifetime(30, in(1h)), 27s);
  EXPECT_EQ(lifetime(0.2, in(1h)), 900ms);
  EXPECT_EQ(lifetime(300, in(20'250ms)), 15'250ms);
  EXPECT_EQ(lifetime(300, in(3s)), 0s);
  EXPECT_EQ(lifetime(300, "1969-12-31T23:59:59.5Z"), 0s);
  EXPECT_EQ(lifetime(1e300, in(1min + 90min).replace(26, 1, "+01:30")), 55s);
  EXPECT_EQ(lifetime(300, "2020-02-30T00:00:00Z"), 295s);
  EXPECT_EQ(lifetime(1e9, "tomorrow"), 999'999'995s);
  EXPECT_EQ(lifetime(1e300, "tomorrow"), 0s);
}

TEST(Envelope, SealsALargePayloadIntact) {
  const std::string noise = base::hex_encode(base::random_bytes(300'000));
  const auto key = read_key().value();
  const SealedRequest sealed = seal_payload([&](json::Writer& writer) { writer.value(noise); }, key).value();
  EXPECT_THAT(
      sealed.envelope,
      StartsWith(R"({"version":"v1","kid":"k1","alg":"RSA-OAEP-256","enc":"A256GCM","zip":"gzip","wrappedKey":")"));

  const OpenedRequest opened = open_request(sealed.envelope);
  EXPECT_EQ(opened.content_key.bytes(), sealed.content_key.bytes());
  EXPECT_EQ(base::hex_encode(opened.compressed.substr(0, 10)), "1f8b08000000000000ff");
  EXPECT_TRUE(opened.text == '"' + noise + '"');
}

TEST(Envelope, OpensOnlyWhatIsAuthenticAndBounded) {
  const ContentKey key = ContentKey::generate();
  const auto open = [&](std::string_view compressed, std::string_view changes = "{}") {
    const std::string body = json::to_string(patched(json::to_string(seal_answer(compressed, key)), changes));
    const auto text = open_response_envelope(body, key, "k1");
    return text ? fmt::format("{} bytes", text->size()) : text.error().message;
  };
  const std::string small = gzip("{}");
  EXPECT_EQ(open(small, R"({"extra": 1})"), "2 bytes");
  EXPECT_EQ(open(small, R"({"tag": "$drop"})"), "missing field `tag`");
  EXPECT_EQ(open(small, R"({"version": "v2", "kid": "k2"})"), "invalid response envelope metadata: version must be v1");
  EXPECT_EQ(open(small, R"({"kid": "k2"})"), "response envelope kid k2 does not match the request kid k1");
  EXPECT_EQ(open(small, R"({"iv": "AA=="})"), "response envelope field iv is not base64url");
  EXPECT_EQ(open(small, R"({"tag": "AAAA", "ciphertext": "!"})"),
            "invalid response envelope metadata: invalid AES-GCM parameters");
  EXPECT_EQ(open(small, R"({"tag": "AAAAAAAAAAAAAAAAAAAAAA"})"), "response authentication failed");
  EXPECT_EQ(open(small, R"({"ciphertext": ""})"), "response authentication failed");
  EXPECT_THAT(open("{}"), StartsWith("response payload is not valid gzip: "));
  EXPECT_THAT(open(small.substr(0, small.size() - 1)), StartsWith("response payload is not valid gzip: "));
  EXPECT_EQ(open(gzip(std::string(kMaxOpenedResponseBytes, ' '))), "67108864 bytes");
  EXPECT_EQ(open(gzip(std::string(kMaxOpenedResponseBytes + 1, ' '))), "decompressed response exceeds 67108864 bytes");
}

TEST(Envelope, RefusesAMemberGivenTwice) {
  const ContentKey key = ContentKey::generate();
  const std::string body = json::to_string(seal_answer(gzip("{}"), key));
  const auto opened = open_response_envelope(R"({"kid":"k2",)" + body.substr(1), key, "k1");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().kind, HostedClientError::Kind::NotEnvelope);
  EXPECT_EQ(opened.error().text(), "v2 decision response is not a valid encrypted envelope: duplicate field `kid`");
}

}  // namespace
}  // namespace galvertine::service_client
