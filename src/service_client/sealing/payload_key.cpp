/*
 * Reads the service's description of its public key into a usable RSA key, its kid and the time
 * until which it may be cached. read_payload_encryption_key parses the JSON, checks the metadata,
 * builds the key and measures it, and the first failure ends the work with a message naming the
 * stage. key_cache_deadline then takes the shorter of the time to live and the time left until
 * expiry, less a margin.
 */
#include "service_client/sealing/payload_key.h"

#include <algorithm>
#include <cmath>
#include <regex>

#include <fmt/format.h>

#include "base/encoding.h"
#include "base/numbers.h"
#include "json/parse.h"
#include "json/record.h"

namespace galvertine::service_client {
namespace {

using json::field;

// RsaPublicKey::create sets the upper end, so moduli of 3072 to 4096 bits are accepted.
constexpr int kMinModulusBits = 3072;
constexpr std::chrono::seconds kMinTimeToLive{1};
constexpr std::chrono::seconds kMaxSafetyMargin{5};

struct RsaPublicJwk {
  std::string kty;
  std::string n;
  std::string e;
};

struct KeyResponse {
  std::string version;
  std::string kid;
  std::string alg;
  std::string enc;
  RsaPublicJwk public_key;
  std::string expires_at;
  double cache_ttl_seconds = 0;
};

// clang-format off
constexpr auto kJwk = json::lenient_record<RsaPublicJwk>("RsaPublicJwk",
    field("kty", &RsaPublicJwk::kty),
    field("n",   &RsaPublicJwk::n),
    field("e",   &RsaPublicJwk::e));

constexpr auto kKeyResponse = json::lenient_record<KeyResponse>("PayloadEncryptionKeyResponse",
    field("version",         &KeyResponse::version),
    field("kid",             &KeyResponse::kid),
    field("alg",             &KeyResponse::alg),
    field("enc",             &KeyResponse::enc),
    field("publicKey",       &KeyResponse::public_key, kJwk),
    field("expiresAt",       &KeyResponse::expires_at),
    field("cacheTtlSeconds", &KeyResponse::cache_ttl_seconds));
// clang-format on

Result<void, std::string> check_metadata(const KeyResponse& response) {
  if (response.version != kSealingVersion) return fail("version must be v1");
  if (response.alg != kKeyWrapping) return fail("alg must be RSA-OAEP-256");
  if (response.enc != kContentEncryption) return fail("enc must be A256GCM");
  if (response.kid.empty()) return fail("kid must not be empty");
  // Only presence is required here. If the date cannot be parsed, key_cache_deadline goes by the
  // time to live alone.
  if (response.expires_at.empty()) return fail("expiresAt must not be empty");
  // The test for a finite number also stops NaN, for which the comparison with zero is false.
  if (!std::isfinite(response.cache_ttl_seconds) || response.cache_ttl_seconds <= 0) {
    return fail("cacheTtlSeconds must be positive and finite");
  }
  return {};
}

// Gives the big-endian bytes that RsaPublicKey::create expects: "AQAB" becomes 1, 0, 1, which is
// 65537.
Result<std::string, std::string> decode_jwk_integer(std::string_view name, std::string_view text) {
  auto magnitude = base::base64_decode(text, base::Base64::Url);
  if (!magnitude) return fail(fmt::format("publicKey.{} is not base64url: invalid character, padding or length", name));
  if (magnitude->empty()) return fail(fmt::format("publicKey.{} must not be empty", name));
  return *std::move(magnitude);
}

Result<RsaPublicKey, std::string> public_key_from(const RsaPublicJwk& jwk) {
  if (jwk.kty != "RSA") return fail("publicKey.kty must be RSA");
  const std::string modulus = TRY(decode_jwk_integer("n", jwk.n));
  const std::string exponent = TRY(decode_jwk_integer("e", jwk.e));
  return RsaPublicKey::create(modulus, exponent);
}

// Milliseconds reach the year 9999, which the wall clock's own unit does not.
std::optional<std::chrono::sys_time<std::chrono::milliseconds>> parse_rfc3339(std::string_view text) {
  // Being static, the pattern is compiled once. Seconds may be 60 for a leap second, and fraction
  // digits after the third are matched but dropped.
  static const std::regex kForm(R"((\d{4})-(\d\d)-(\d\d)[Tt ]([01]\d|2[0-3]):([0-5]\d):([0-5]\d|60))"
                                R"((?:\.(\d{1,3})\d{0,20})?(?:[Zz]|([+-])([01]\d|2[0-3]):([0-5]\d)))");
  // The numbers follow the order of the opening parentheses in kForm, so a capturing group added
  // there shifts those after it.
  enum Group { Year = 1, Month, Day, Hour, Minute, Second, Millis, OffsetSign, OffsetHour, OffsetMinute };
  std::match_results<std::string_view::const_iterator> match;
  if (!std::regex_match(text.begin(), text.end(), match, kForm)) return std::nullopt;
  // A group that took no part in the match is an empty string and counts as 0, so "Z" gives an
  // offset of zero.
  const auto number = [&](Group group) { return base::parse_integer<int>(match.str(group)).value_or(0); };

  const auto date = std::chrono::year(number(Year)) / number(Month) / number(Day);
  // The pattern lets through dates such as 30 February, which the calendar refuses here.
  if (!date.ok()) return std::nullopt;
  // Padding goes on the right: "5" becomes "5000" and is cut to "500", so a fraction of .5 is 500
  // ms. No fraction gives "000".
  const int millis = *base::parse_integer<int>((match.str(Millis) + "000").substr(0, 3));
  const auto offset = (number(OffsetHour) * 1h + number(OffsetMinute) * 1min) * (match[OffsetSign] == "-" ? -1 : 1);
  // A positive offset means local time is ahead of UTC, so it is subtracted: 12:00+02:00 is 10:00
  // UTC.
  return std::chrono::sys_days(date) + number(Hour) * 1h + number(Minute) * 1min + number(Second) * 1s + millis * 1ms -
         offset;
}

// A body that is not JSON reads as null, as an empty one does. The key decides what every request is sealed for, so a
// member given twice is refused rather than taken at its last value.
json::ReadResult<KeyResponse> read_key_response(std::string_view body) {
  auto answer = json::parse(
      body, {.lone_surrogates = json::LoneSurrogates::Replace, .repeated_members = json::RepeatedMembers::Refuse});
  // If the second parse can read the body, the first one's error stands, so a refused member is
  // not mistaken for an empty body.
  if (!answer && !json::json_value_from_slice(body)) answer = json::Value(nullptr);
  return kKeyResponse(TRY(std::move(answer)));
}

}  // namespace

Result<PayloadEncryptionKey, std::string> read_payload_encryption_key(std::string_view body) {
  const auto response = read_key_response(body);
  if (!response) return fail("payload JSON serialization failed: " + response.error());
  if (const auto checked = check_metadata(*response); !checked) {
    return fail("invalid payload encryption key metadata: " + checked.error());
  }
  const auto key = public_key_from(response->public_key);
  if (!key) return fail("invalid RSA public JWK: " + key.error());
  // The size is taken from the finished key, because leading zero bytes in the JWK's n would make
  // the text's length misleading.
  if (key->bits() < kMinModulusBits) {
    return fail(fmt::format("payload encryption public key is RSA-{}; at least RSA-{} is required", key->bits(),
                            kMinModulusBits));
  }
  return PayloadEncryptionKey{*key, response->kid,
                              key_cache_deadline(response->cache_ttl_seconds, response->expires_at)};
}

base::Instant key_cache_deadline(double cache_ttl_seconds, std::string_view expires_at) {
  const auto time_to_live = std::max<base::Duration>(base::from_seconds(cache_ttl_seconds), kMinTimeToLive);
  base::Duration lifetime = time_to_live;
  if (const auto expiry = parse_rfc3339(expires_at)) {
    const auto remaining = *expiry - std::chrono::floor<std::chrono::milliseconds>(base::wall_now());
    // For an expiry in the past the count is negative. The saturating cast makes that 0, where a
    // plain one would wrap to a huge lifetime.
    lifetime = std::min(lifetime, base::from_millis(base::saturating_cast<std::uint64_t>(remaining.count())));
  }
  // The margin is a tenth of the time to live, but at most 5 s: with no earlier expiry, 20 s keeps
  // the key for 18 s and 300 s keeps it for 295 s.
  const auto margin = std::min<base::Duration>(time_to_live / 10, kMaxSafetyMargin);
  // The margin is cut to the lifetime so that the difference cannot go below zero: with 3 s left
  // and a margin of 5 s, the deadline is now.
  const base::Duration kept = lifetime - std::min(margin, lifetime);
  // A lifetime beyond the clock's range is no use: such a key is fetched anew each time.
  return base::later_or_now(base::now(), kept);
}

}  // namespace galvertine::service_client
