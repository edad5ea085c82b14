// One request as a libcurl easy handle, with the buffers that the handle points into.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "service_client/http/transport.h"

namespace galvertine::service_client {

class CurlTransfer {
 public:
  static Result<std::unique_ptr<CurlTransfer>, HttpFailure> create(HttpRequest request, std::string_view trust_roots);

  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;
  ~CurlTransfer();

  CURL* handle() const { return handle_; }

  // Call once, with the code that the transfer ended with.
  HttpResult take_result(CURLcode code);

 private:
  CurlTransfer() = default;

  Result<void, std::string> configure(HttpRequest request, std::string_view trust_roots);
  static std::size_t take_body_bytes(char* bytes, std::size_t, std::size_t count, void* transfer);
  Result<void, std::string> add_header(std::string_view name, std::string_view value);

  CURL* handle_ = curl_easy_init();
  curl_slist* request_headers_ = nullptr;
  std::string request_body_;
  std::string response_body_;
  bool is_body_too_long_ = false;
  std::array<char, CURL_ERROR_SIZE> error_text_{};
};

}  // namespace galvertine::service_client
