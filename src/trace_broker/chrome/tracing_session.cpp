/*
 * Starts and ends a Chrome trace by sending one CDP command each over a shared peer and session.
 * Both entry points pass through one helper, which awaits the reply under a time limit and reduces
 * it to a CommandOutcome.
 */
#include "trace_broker/chrome/tracing_session.h"

#include <algorithm>

#include "async/timer.h"
#include "trace_broker/trace_budget.h"

namespace galvertine::trace_broker {
namespace {

constexpr int kBufferUsageIntervalMs = 250;

json::Object tracing_start_params() {
  return {
      {"bufferUsageReportingInterval", kBufferUsageIntervalMs},
      {"categories", "devtools.timeline,disabled-by-default-devtools.timeline"},
      {"options", "record-as-much-as-possible"},
      {"transferMode", "ReportEvents"},
  };
}

}  // namespace

Task<CommandOutcome> TracingSession::start(base::Duration limit) const {
  return send_tracing_command("Tracing.start", tracing_start_params(), limit);
}

Task<CommandOutcome> TracingSession::end(base::Duration limit) const {
  return send_tracing_command("Tracing.end", {}, limit);
}

Task<CommandOutcome> TracingSession::send_tracing_command(std::string_view method, json::Object params,
                                                          base::Duration limit) const {
  if (limit == 0s) co_return CommandOutcome::Refused;
  // The shorter limit wins: a caller who offers 60 s waits only for kTracingCommandLimit, while
  // one who offers 2 s waits 2 s.
  const auto answer = co_await async::with_timeout(std::min(limit, kTracingCommandLimit),
                                                   protocol::cdp_send(*peer_, session_, method, std::move(params)));
  // The outer result is empty when the time ran out; the inner one has no value when the command
  // failed.
  if (!answer) co_return CommandOutcome::Unanswered;
  co_return answer->has_value() ? CommandOutcome::Accepted : CommandOutcome::Refused;
}

}  // namespace galvertine::trace_broker
