// TLS to an HTTPS proxy. OpenSSL works on the socket itself, because Asio's TLS stream cannot close one direction
// alone.
#pragma once

#include <memory>
#include <string>

#include "async/socket.h"

struct ssl_ctx_st;

namespace galvertine::proxy_bridge {

using TlsContext = std::shared_ptr<ssl_ctx_st>;

// Trusts the host's certificate authorities (OpenSSL's default paths). Blocks while it reads them; null on failure.
TlsContext load_tls_context();

// Fails unless the peer's certificate is trusted and is for `host`.
Task<async::IoResult<std::unique_ptr<async::Stream>>> start_tls(async::Socket socket, TlsContext context,
                                                                std::string host);

}  // namespace galvertine::proxy_bridge
