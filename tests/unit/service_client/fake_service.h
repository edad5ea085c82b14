// The hosted service behind a replaced transport: it publishes a key, opens requests and seals answers.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "json/value.h"
#include "service_client/http/transport.h"
#include "service_client/sealing/crypto.h"

namespace galvertine::service_client {

// `base` with the members of `changes` put over it; a member "$drop" removes the one of its name. Both are JSON texts.
json::Value patched(std::string_view base, std::string_view changes = "{}");

// What the key endpoint answers.
json::Value key_answer(std::string_view changes = "{}");

// A valid decide answer with one action.
json::Value decision_answer(std::string_view changes = "{}");

struct OpenedRequest {
  json::Value envelope;
  ContentKey content_key;
  std::string compressed;
  std::string text;
};
OpenedRequest open_request(std::string_view envelope_text);

std::string gzip(std::string_view text);
json::Value seal_answer(std::string_view compressed, const ContentKey& content_key);

class FakeService final : public HttpTransport {
 public:
  Task<HttpResult> send(HttpRequest request) override;

  // Served in order. The last post reply repeats; after the last key reply comes a good key. A reply with the header
  // "x-response-encryption: v1" and a body is sealed on its way out.
  std::deque<HttpResult> key_replies;
  std::deque<HttpResult> post_replies;
  // Put over the members of every sealed reply's envelope.
  std::string envelope_changes = "{}";
  // Flips the lowest bit of every sealed reply's tag.
  bool flip_tag_bit = false;

  std::vector<HttpRequest> key_fetches;
  std::vector<HttpRequest> posts;
};

}  // namespace galvertine::service_client
