/*
 * Turns the outcome of one attempt into the next step: wait and send again, fetch a new key, or
 * end the call. The caller reports a failed key fetch, a failed post or an answer to RetryState,
 * which counts the retries spent and remembers whether a stale key or a running decision has been
 * seen. Delays follow the server's hint where there is a usable one, and random backoff otherwise.
 * The limit for a running decision counts from the construction of RetryState, so one object must
 * serve one whole call.
 */
#include "service_client/retry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>

#include <curl/curl.h>

#include "base/numbers.h"
#include "base/random.h"
#include "base/text.h"
#include "service_client/answers/error_body.h"

namespace galvertine::service_client {
namespace {

using Kind = HostedClientError::Kind;

constexpr unsigned kMaxRetries = 3;
constexpr std::chrono::seconds kBaseDelay{8};
constexpr std::chrono::seconds kMaxDelay{64};
constexpr std::chrono::milliseconds kJitter{250};
// The failure text in check_in_progress_limit spells this out as 10 minutes, so the two must
// change together.
constexpr std::chrono::minutes kInProgressLimit{10};

constexpr std::uint16_t kAccepted = 202;
constexpr std::uint16_t kRequestTimeout = 408;
constexpr std::uint16_t kConflict = 409;
constexpr std::uint16_t kTooManyRequests = 429;

// Some servers put milliseconds in Retry-After. A number this large is taken for that.
constexpr double kSmallestHintInMillis = 1000;
constexpr int kLastHttpDateYear = 9999;

// 202 counts as transient too: the request was accepted but has no decision yet, so asking again
// may bring one.
bool is_transient_status(std::uint16_t status) {
  return status == kAccepted || status == kRequestTimeout || status == kTooManyRequests ||
         (status >= 500 && status <= 599);
}

bool is_usable_hint(double number) {
  return std::isfinite(number) && number > 0;
}

// libcurl reads dates loosely. The text is an HTTP date when writing the time back in one of the three forms gives it.
std::optional<std::time_t> parse_http_date(const std::string& text) {
  constexpr const char* kTwoDigitYearForm = "%A, %d-%b-%y %T GMT";
  // A two-digit year of 70 is 1970, where libcurl reads 2070.
  constexpr int kLastTwoDigitYear = 2069;
  const std::time_t time = curl_getdate(text.c_str(), nullptr);
  std::tm fields{};
  // curl_getdate gives -1 for text it cannot read, which the test for a negative time turns away
  // along with dates before 1970.
  if (time < 0 || !gmtime_r(&time, &fields) || fields.tm_year + 1900 > kLastHttpDateYear) return std::nullopt;
  // The last two forms differ in how they pad a one-digit day: %e with a space, %d with a zero.
  for (const char* form : {"%a, %d %b %Y %T GMT", kTwoDigitYearForm, "%a %b %e %T %Y", "%a %b %d %T %Y"}) {
    std::array<char, 64> written{};
    if (std::strftime(written.data(), written.size(), form, &fields) == 0 || text != written.data()) continue;
    // Comparing pointers is enough, because the list holds this very constant.
    if (form == kTwoDigitYearForm && fields.tm_year + 1900 > kLastTwoDigitYear) return std::nullopt;
    return time;
  }
  return std::nullopt;
}

bool is_header_text(unsigned char byte) {
  return byte == '\t' || (byte >= ' ' && byte <= '~');
}

// A number is tried before a date: "120" gives 120 s, "1500" gives 1.5 s, and "0" gives no hint.
std::optional<base::Duration> hint_from_header(std::string_view value) {
  if (!std::ranges::all_of(value, is_header_text)) return std::nullopt;
  if (const auto number = base::parse_double(value)) {
    if (!is_usable_hint(*number)) return std::nullopt;
    return base::from_seconds(*number < kSmallestHintInMillis ? *number : *number / 1000);
  }
  const auto date = parse_http_date(std::string(base::trim(value)));
  if (!date) return std::nullopt;
  const double seconds = static_cast<double>(*date) - static_cast<double>(base::unix_millis()) / 1000;
  // A date already past gives no hint, so retry_delay backs off at random instead.
  return seconds >= 0 ? std::optional(base::from_seconds(seconds)) : std::nullopt;
}

HostedClientError in_progress_error(std::string message, std::optional<json::Value> body) {
  return {Kind::DecisionService, std::move(message), kAccepted, std::move(body)};
}

Finish final_outcome(ServiceAnswer answer) {
  // Tested before the success check, because 202 is a 2xx code that carries no decision.
  if (answer.status == kAccepted) return fail(in_progress_error("decision still in progress", std::move(answer.body)));
  if (!is_success_status(answer.status)) return fail(service_error(Kind::DecisionService, std::move(answer)));
  return std::move(answer.body).value_or(nullptr);
}

}  // namespace

base::Duration random_delay_below(base::Duration limit) {
  return base::from_millis(base::random_between(0, base::saturating_sub(base::to_millis(limit), 1)));
}

std::optional<base::Duration> retry_delay_hint(const ServiceAnswer& answer) {
  // A value that is absent, zero, negative or not finite falls through to the header. Unlike the
  // header's number, this one is read as milliseconds whatever its size.
  if (const auto millis = view_of(answer.body)["retryAfterMs"].number(); millis && is_usable_hint(*millis)) {
    return base::from_seconds(*millis / 1000);
  }
  const auto header = find_header(answer.headers, "retry-after");
  return header ? hint_from_header(*header) : std::nullopt;
}

base::Duration retry_delay(unsigned retries_spent, std::optional<base::Duration> hint) {
  // An empty optional compares below any value, so this one test sends both a missing and a zero
  // hint to the backoff. A hint of 100 s becomes 64 s plus 0 to 249 ms.
  if (hint > base::Duration::zero()) return std::min<base::Duration>(*hint, kMaxDelay) + random_delay_below(kJitter);
  base::Duration ceiling = kBaseDelay;
  // The ceiling is 8, 16 and 32 s for 0, 1 and 2 retries spent. Capping at each doubling keeps it
  // from overflowing.
  for (unsigned retry = 0; retry < retries_spent; ++retry) ceiling = std::min<base::Duration>(2 * ceiling, kMaxDelay);
  return random_delay_below(ceiling);
}

Verdict RetryState::after_key_failure(HostedClientError error) {
  const bool transient =
      error.kind == Kind::Network || (error.kind == Kind::KeyService && is_transient_status(error.status));
  if (transient && has_retries_left()) return spend_retry(std::nullopt);
  return Finish(fail(std::move(error)));
}

Verdict RetryState::after_post_failure(HostedClientError error) {
  if (has_retries_left()) return spend_retry(std::nullopt);
  return Finish(fail(std::move(error)));
}

Verdict RetryState::after_answer(ServiceAnswer answer) {
  const json::View body = view_of(answer.body);
  const auto error = error_message_from_body(body);
  // A stale key costs no retry but is forgiven once per call. A second such 409 falls through to
  // the rules below and ends the call, unless the body says it is retryable.
  if (answer.status == kConflict && error == "encryption_key_stale" && !key_refreshed_) {
    key_refreshed_ = true;
    return RefreshKey{};
  }
  if (answer.status == kAccepted && error == "decision_in_progress") {
    in_progress_seen_ = true;
    // Passing 0 as the retries spent keeps the ceiling at 8 s however often this happens. The wait
    // is cut to the time left, so that check_in_progress_limit can end the call on time.
    return Wait{std::min(base::remaining_until(started_ + kInProgressLimit), retry_delay(0, retry_delay_hint(answer)))};
  }
  // The body's own word outranks the status: false ends the call on a 503, and true allows a retry
  // after a 400.
  const bool retryable = body["retryable"].boolean().value_or(is_transient_status(answer.status));
  if (retryable && !is_content_policy_violation(body) && has_retries_left()) {
    return spend_retry(retry_delay_hint(answer));
  }
  // The answer is moved from here and no earlier, because `body` is a view of it.
  return final_outcome(std::move(answer));
}

HostedResult<void> RetryState::check_in_progress_limit() const {
  if (!in_progress_seen_ || base::elapsed_since(started_) < kInProgressLimit) return {};
  return fail(in_progress_error("decision remained in progress for 10 minutes", std::nullopt));
}

bool RetryState::has_retries_left() const {
  return retries_spent_ < kMaxRetries;
}

Wait RetryState::spend_retry(std::optional<base::Duration> hint) {
  // The count goes up after it is read, so the first retry is drawn with 0 spent.
  return {retry_delay(retries_spent_++, hint)};
}

}  // namespace galvertine::service_client
