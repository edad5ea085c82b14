// The results of the session and agent methods. A member that is empty is left out of the JSON; none is written as
// null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "protocol/bridge_value.h"

namespace galvertine::protocol {

enum class RetrievalStatus { Success, Unavailable };

// "success" or "unavailable", as the SDK sees it.
std::string_view status_word(RetrievalStatus status);
// "Success" or "Unavailable", for messages.
std::string_view display_name(RetrievalStatus status);

struct TokenCounts {
  std::uint64_t input = 0;
  std::uint64_t output = 0;
  std::uint64_t cached = 0;
};

struct RetrievalSummary {
  RetrievalStatus status = RetrievalStatus::Success;
  std::string message;
  std::optional<bool> retryable;
  std::vector<std::string> truncated_source_pages;
};

// Of "session/start" and "session/attach".
struct SessionStartResult {
  std::string session_id;
  BridgeReference page;
};

// Of "agent/run" and "agent/step".
struct AgentRunResult {
  bool ok = false;
  std::string reason;
  double cost_usd = 0;
  std::uint32_t iterations = 0;
  std::string trace_id;
  std::optional<json::Value> value;
  std::optional<RetrievalSummary> retrieval;
};

// Of "agent/check" and "agent/extract".
struct AgentPromptResult {
  bool ok = false;
  std::string reason;
  double cost_usd = 0;
  std::optional<std::uint32_t> iterations;
  std::optional<std::string> trace_id;
  std::optional<json::Value> value;
};

json::Object serialize_session_ref(const SessionStartResult& result);
json::Object serialize_run_result(const AgentRunResult& result);
json::Object serialize_step_result(const AgentPromptResult& result);
json::Object serialize_retrieval_summary(const RetrievalSummary& summary);
json::Object serialize_token_counts(const TokenCounts& tokens);

}  // namespace galvertine::protocol
