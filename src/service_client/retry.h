// Whether and when a request to the decide endpoint is sent again. Nothing here waits or does I/O.
#pragma once

#include <optional>
#include <variant>

#include "base/time.h"
#include "service_client/connection.h"

namespace galvertine::service_client {

// The server's advice: "retryAfterMs" in the body, or else the Retry-After header.
std::optional<base::Duration> retry_delay_hint(const ServiceAnswer& answer);

// A whole number of milliseconds below `limit`, or zero when the limit is under a millisecond.
base::Duration random_delay_below(base::Duration limit);

// With a hint, that (at most 64 s) and a little jitter. Without, a random time below a ceiling that starts at 8 s and
// doubles with every retry already spent.
base::Duration retry_delay(unsigned retries_spent, std::optional<base::Duration> hint);

// Send again after the delay.
struct Wait {
  base::Duration delay;
};
// Send again at once, with a key fetched anew.
struct RefreshKey {};
// The call's end.
using Finish = HostedResult<json::Value>;

using Verdict = std::variant<Wait, RefreshKey, Finish>;

// The retries of one call. Failures and retryable answers share three retries. One stale key, and ten minutes of
// "decision in progress", come on top of them.
class RetryState {
 public:
  Verdict after_key_failure(HostedClientError error);
  Verdict after_post_failure(HostedClientError error);
  Verdict after_answer(ServiceAnswer answer);

  // Fails once the service has reported a decision in progress and the time for that has run out.
  HostedResult<void> check_in_progress_limit() const;

 private:
  bool has_retries_left() const;
  Wait spend_retry(std::optional<base::Duration> hint);

  base::Instant started_ = base::now();
  unsigned retries_spent_ = 0;
  bool in_progress_seen_ = false;
  bool key_refreshed_ = false;
};

}  // namespace galvertine::service_client
