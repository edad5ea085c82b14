#include "proxy_bridge/tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "async/loop.h"
#include "proxy_bridge/connection.h"

namespace galvertine::proxy_bridge {
namespace {

using async::IoResult;
using Session = std::unique_ptr<SSL, decltype(&SSL_free)>;

class TlsStream final : public async::Stream {
 public:
  TlsStream(async::Socket socket, Session session) : socket_(std::move(socket)), session_(std::move(session)) {}

  Task<IoResult<>> handshake() { return complete(SSL_connect); }

  Task<IoResult<std::size_t>> read_some(std::span<char> buffer) override {
    co_await async::yield();  // A peer that always has more must not keep the loop to itself.
    std::size_t count = 0;
    const auto read =
        co_await complete([&](SSL* ssl) { return SSL_read_ex(ssl, buffer.data(), buffer.size(), &count); });
    if (!read && (SSL_get_shutdown(session_.get()) & SSL_RECEIVED_SHUTDOWN) == 0) co_return fail(read.error());
    co_return count;
  }

  Task<IoResult<>> write_all(std::string_view bytes) override {
    if (bytes.empty()) co_return {};
    std::size_t count = 0;
    co_return co_await complete([&](SSL* ssl) { return SSL_write_ex(ssl, bytes.data(), bytes.size(), &count); });
  }

  Task<> shutdown_send() override {
    // 0 means that our notice is out and the peer's is still to come, which is all that is wanted here.
    static_cast<void>(co_await complete([](SSL* ssl) { return SSL_shutdown(ssl) >= 0 ? 1 : -1; }));
    co_await socket_.shutdown_send();
  }

 private:
  // Repeats an OpenSSL call, waiting for the socket in between, until it succeeds or fails for good.
  Task<IoResult<>> complete(auto call) {
    while (true) {
      ERR_clear_error();
      const int outcome = call(session_.get());
      if (outcome > 0) co_return {};
      switch (SSL_get_error(session_.get(), outcome)) {
        case SSL_ERROR_WANT_READ: CO_TRY(co_await socket_.wait_readable()); break;
        case SSL_ERROR_WANT_WRITE: CO_TRY(co_await socket_.wait_writable()); break;
        default: ERR_clear_error(); co_return protocol_failure();
      }
    }
  }

  async::Socket socket_;
  Session session_;
};

bool expect_host(SSL* ssl, const std::string& host) {
  if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1) return true;
  return SSL_set1_host(ssl, host.c_str()) == 1 && SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
}

}  // namespace

TlsContext load_tls_context() {
  TlsContext context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  if (!context || SSL_CTX_set_default_verify_paths(context.get()) != 1) return nullptr;
  SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
  // Proxies commonly close without a notice. What is tunnelled has its own framing.
  SSL_CTX_set_options(context.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
  return context;
}

Task<IoResult<std::unique_ptr<async::Stream>>> start_tls(async::Socket socket, TlsContext context, std::string host) {
  Session session(context ? SSL_new(context.get()) : nullptr, SSL_free);
  if (!session || !expect_host(session.get(), host) || SSL_set_fd(session.get(), socket.descriptor()) != 1) {
    co_return protocol_failure();
  }
  auto stream = std::make_unique<TlsStream>(std::move(socket), std::move(session));
  CO_TRY(co_await stream->handshake());
  co_return std::move(stream);
}

}  // namespace galvertine::proxy_bridge
