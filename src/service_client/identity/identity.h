// Which service this executable talks to, and whom it trusts to vouch for that service. Both are compiled in, and
// nothing at run time changes them.
#pragma once

#include <string_view>

namespace galvertine::service_client {

struct ServiceIdentity {
  // "https://host" or "https://host:port".
  std::string_view origin;
  // Certificates in PEM form.
  std::string_view trust_roots;
};

// Defined not by this module but by the one identity library that an executable links; see
// cmake/service_identity.cmake.
ServiceIdentity service_identity();

}  // namespace galvertine::service_client
