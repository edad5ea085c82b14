// Input: any bytes. They are tried as an answer's envelope, as the gzip stream inside an authentic one, and as the text
// inside that.
#include "base/encoding.h"
#include "fuzzer.h"
#include "json/writer.h"
#include "service_client/sealing/envelope.h"
#include "service_client/sealing/gzip.h"

namespace galvertine::fuzz {
namespace {

using namespace service_client;

constexpr std::string_view kKid = "k1";
constexpr std::size_t kPrefixBytes = 100;

const ContentKey kKey(std::string(ContentKey::kBytes, 'k'));

std::string sealed(std::string_view compressed) {
  GcmEncryptingSink cipher(kKey, fmt::format("RESPONSE\n/v2/agent/decide\nv1\n{}", kKid));
  cipher.append(compressed);
  const GcmMessage message = cipher.finish().value();
  const auto encoded = [](std::string_view bytes) { return base::base64_encode(bytes, base::Base64::Url); };
  return json::to_string(json::Object{{"version", "v1"},
                                      {"kid", kKid},
                                      {"enc", "A256GCM"},
                                      {"zip", "gzip"},
                                      {"iv", encoded(message.iv)},
                                      {"tag", encoded(message.tag)},
                                      {"ciphertext", encoded(message.ciphertext)}});
}

std::string gzipped(std::string_view text) {
  std::string compressed;
  json::BufferSink output(compressed);
  GzipSink gzip(output);
  gzip.append(text);
  REQUIRE(gzip.finish());
  return compressed;
}

}  // namespace

void check_input(std::string_view input) {
  // No seed was sealed under this key, so one that opens is a forgery.
  REQUIRE(!open_response_envelope(input, kKey, kKid));

  const auto prefix = gunzip_prefix(input, kPrefixBytes);
  if (prefix) REQUIRE(prefix->size() <= kPrefixBytes);
  if (const auto text = open_response_envelope(sealed(input), kKey, kKid)) {
    REQUIRE(prefix == text->substr(0, kPrefixBytes));
  }

  const auto text = open_response_envelope(sealed(gzipped(input)), kKey, kKid);
  REQUIRE(text && *text == input);
}

}  // namespace galvertine::fuzz
