// One HTTP request and its whole answer. Tests replace the transport.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "async/task.h"
#include "base/result.h"
#include "base/time.h"

namespace galvertine::service_client {

struct HttpRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  // A request with a body is a POST, one without a GET.
  std::optional<std::string> body;
  // For the whole exchange, from name look-up to the last byte.
  base::Duration timeout{};
};

// By lower-case name. A repeated header keeps its first value.
using HttpHeaders = std::map<std::string, std::string, std::less<>>;

inline std::optional<std::string_view> find_header(const HttpHeaders& headers, std::string_view name) {
  const auto found = headers.find(name);
  return found == headers.end() ? std::nullopt : std::optional<std::string_view>(found->second);
}

// The longest body of an answer that the runtime reads, so that no faulty server or proxy can make it hold more while a
// request's time runs. A sealed answer carries its text compressed and a plain one is an error's few lines, so half of
// what an envelope may open to is plenty.
inline constexpr std::size_t kMaxAnswerBodyBytes = 32 * 1024 * 1024;

struct HttpResponse {
  std::uint16_t status = 0;
  HttpHeaders headers;
  std::string body;
};

constexpr bool is_success_status(std::uint16_t status) {
  return status >= 200 && status <= 299;
}

struct HttpFailure {
  enum class Stage { Sending, ReadingBody };

  Stage stage = Stage::Sending;
  std::string message;
};

using HttpResult = Result<HttpResponse, HttpFailure>;

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;

  // Any status is an answer, and a redirect is not followed. A body longer than kMaxAnswerBodyBytes fails the request
  // while it is read. Destroying the task ends the request at once, wherever it stands. The transport must outlive the
  // task.
  virtual Task<HttpResult> send(HttpRequest request) = 0;
};

}  // namespace galvertine::service_client
