// HTTPS through libcurl, with one connection pool a transport.
//
// Servers are verified against the given roots alone. The proxy variables of the environment apply. A thread of the
// transport's own drives the sockets, so neither the loop nor the pool waits on the network or parses certificates.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "service_client/http/transport.h"

namespace galvertine::service_client {

// `trust_roots` is PEM text that outlives the transport.
Result<std::unique_ptr<HttpTransport>, std::string> make_curl_transport(std::string_view trust_roots);

}  // namespace galvertine::service_client
