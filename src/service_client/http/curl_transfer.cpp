#include "service_client/http/curl_transfer.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "base/text.h"

namespace galvertine::service_client {
namespace {

// Remembers the first option that libcurl refused: a transfer must not run with, say, its roots left at the default.
class OptionSetter {
 public:
  explicit OptionSetter(CURL* handle) : handle_(handle) {}

  template <class T>
  void operator()(CURLoption option, T value) {
    if (code_ == CURLE_OK) code_ = curl_easy_setopt(handle_, option, value);
  }

  Result<void, std::string> result() const {
    if (code_ != CURLE_OK) return fail(curl_easy_strerror(code_));
    return {};
  }

 private:
  CURL* handle_;
  CURLcode code_ = CURLE_OK;
};

void trust_only(OptionSetter& set, std::string_view trust_roots) {
  curl_blob roots{const_cast<char*>(trust_roots.data()), trust_roots.size(), CURL_BLOB_NOCOPY};
  set(CURLOPT_CAINFO_BLOB, &roots);
  set(CURLOPT_PROXY_CAINFO_BLOB, &roots);
  for (const CURLoption system_store : {CURLOPT_CAINFO, CURLOPT_CAPATH, CURLOPT_PROXY_CAINFO, CURLOPT_PROXY_CAPATH}) {
    set(system_store, static_cast<const char*>(nullptr));
  }
}

// Never 0, which libcurl reads as "no limit".
long timeout_millis(base::Duration timeout) {
  return static_cast<long>(std::clamp<std::uint64_t>(base::to_millis(timeout), 1, std::numeric_limits<int>::max()));
}

bool is_control_byte(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

}  // namespace

Result<std::unique_ptr<CurlTransfer>, HttpFailure> CurlTransfer::create(HttpRequest request,
                                                                        std::string_view trust_roots) {
  std::unique_ptr<CurlTransfer> transfer(new CurlTransfer);
  if (auto configured = transfer->configure(std::move(request), trust_roots); !configured) {
    return fail(HttpFailure{.message = std::move(configured).error()});
  }
  return transfer;
}

CurlTransfer::~CurlTransfer() {
  curl_easy_cleanup(handle_);
  curl_slist_free_all(request_headers_);
}

Result<void, std::string> CurlTransfer::configure(HttpRequest request, std::string_view trust_roots) {
  for (const auto& [name, value] : request.headers) TRY(add_header(name, value));
  // Without this, libcurl waits for "100 Continue" before it sends a large body.
  TRY(add_header("Expect", ""));

  OptionSetter set(handle_);
  set(CURLOPT_URL, request.url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_HTTPHEADER, request_headers_);
  set(CURLOPT_TIMEOUT_MS, timeout_millis(request.timeout));
  set(CURLOPT_CONNECTTIMEOUT_MS, timeout_millis(request.timeout));
  set(CURLOPT_NOSIGNAL, 1L);
  // An abandoned transfer leaves its name look-up behind rather than waiting for it.
  set(CURLOPT_QUICK_EXIT, 1L);
  // Only address space: the body then never moves as it grows, and what has not arrived is never resident.
  response_body_.reserve(kMaxAnswerBodyBytes);
  set(CURLOPT_WRITEFUNCTION, &CurlTransfer::take_body_bytes);
  set(CURLOPT_WRITEDATA, this);
  set(CURLOPT_ERRORBUFFER, error_text_.data());
  trust_only(set, trust_roots);
  if (request.body) {
    request_body_ = *std::move(request.body);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_body_.size()));
    set(CURLOPT_POSTFIELDS, request_body_.data());
  }
  return set.result();
}

Result<void, std::string> CurlTransfer::add_header(std::string_view name, std::string_view value) {
  // A line break would begin a header of the caller's choosing. The value may be a secret, so it is not shown.
  if (std::ranges::any_of(value, is_control_byte)) return fail(fmt::format("the {} header holds a control byte", name));
  curl_slist* longer = curl_slist_append(request_headers_, fmt::format("{}: {}", name, value).c_str());
  if (!longer) return fail(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
  request_headers_ = longer;
  return {};
}

// Taking fewer bytes than were given ends the transfer.
std::size_t CurlTransfer::take_body_bytes(char* bytes, std::size_t, std::size_t count, void* transfer) {
  CurlTransfer& self = *static_cast<CurlTransfer*>(transfer);
  if (count > kMaxAnswerBodyBytes - self.response_body_.size()) {
    self.is_body_too_long_ = true;
    return 0;
  }
  self.response_body_.append(bytes, count);
  return count;
}

HttpResult CurlTransfer::take_result(CURLcode code) {
  long status = 0;
  curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
  if (is_body_too_long_) {
    std::string{}.swap(response_body_);
    return fail(HttpFailure{.stage = HttpFailure::Stage::ReadingBody,
                            .message = fmt::format("the answer's body is longer than {} bytes", kMaxAnswerBodyBytes)});
  }
  if (code != CURLE_OK) {
    return fail(HttpFailure{
        .stage = status == 0 ? HttpFailure::Stage::Sending : HttpFailure::Stage::ReadingBody,
        .message = base::repair_utf8(error_text_[0] != '\0' ? error_text_.data() : curl_easy_strerror(code)),
    });
  }

  HttpResponse response{.status = static_cast<std::uint16_t>(status), .body = std::move(response_body_)};
  constexpr int kLastRequest = -1;
  for (curl_header* header = nullptr; (header = curl_easy_nextheader(handle_, CURLH_HEADER, kLastRequest, header));) {
    response.headers.emplace(base::to_ascii_lower(header->name), header->value);
  }
  return response;
}

}  // namespace galvertine::service_client
