/*
 * Does TCP for coroutines: reads, writes and accepts are tried at once and, when they would block,
 * tried again after a wait for readiness. The caller's buffers are thus touched by immediate calls
 * and never by a pending operation. That depends on non-blocking mode, so connect() and accept()
 * put a socket through prepare() before handing it out. Name lookup and connecting run as
 * asynchronous operations instead.
 */
#include "async/socket.h"

#include <fcntl.h>

#include <boost/asio/ip/tcp.hpp>
#include <fmt/format.h>

#include "async/io.h"
#include "async/loop.h"

namespace galvertine::async {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

struct Socket::Native {
  tcp::socket socket{io_context()};
};

struct Listener::Native {
  tcp::acceptor acceptor{io_context()};
  std::uint16_t port = 0;
};

namespace {

IoResult<> to_result(const error_code& error) {
  if (error) return fail(std::error_code(error));
  return {};
}

// Awaits an operation that has no buffer. If it is abandoned it stays pending, harmlessly, until the socket closes.
Task<IoResult<>> await_status(auto start) {
  // The handler holds just the sender; after an abandoned wait its send() finds the receiver gone
  // and drops the status.
  const auto [error] = co_await await_io<error_code>(nullptr, start, [] {});
  co_return to_result(error);
}

Task<IoResult<>> wait_until(auto& socket, asio::socket_base::wait_type readiness) {
  return await_status([&socket, readiness](auto handler) { socket.async_wait(readiness, std::move(handler)); });
}

// A child process that inherited a socket would keep its connection open.
void keep_from_children(int descriptor) {
  ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
}

IoResult<> prepare(tcp::socket& socket) {
  keep_from_children(socket.native_handle());
  error_code error;
  socket.set_option(tcp::no_delay(true), error);
  socket.non_blocking(true, error);
  return to_result(error);
}

Task<IoResult<tcp::resolver::results_type>> resolve(std::string host, std::uint16_t port) {
  // The handler shares ownership, so the resolver outlives a destroyed task until its cancelled
  // lookup has reported back.
  const auto resolver = std::make_shared<tcp::resolver>(io_context());
  auto [error, endpoints] = co_await await_io<error_code, tcp::resolver::results_type>(
      resolver, [&](auto handler) { resolver->async_resolve(host, std::to_string(port), std::move(handler)); },
      [&] { resolver->cancel(); });
  CO_TRY(to_result(error));
  co_return std::move(endpoints);
}

}  // namespace

Socket::Socket(std::unique_ptr<Native> native) : native_(std::move(native)) {}
Socket::Socket(Socket&&) noexcept = default;
Socket& Socket::operator=(Socket&&) noexcept = default;
Socket::~Socket() = default;

Task<IoResult<Socket>> Socket::connect(std::string host, std::uint16_t port) {
  const tcp::resolver::results_type entries = CO_TRY(co_await resolve(std::move(host), port));
  // Stands as the answer if the lookup yields no entries; otherwise the last failed attempt's
  // error replaces it.
  IoResult<> connected = fail(std::make_error_code(std::errc::host_unreachable));
  for (const auto& entry : entries) {
    // A new socket per attempt: a failed one closes with its iteration, and async_connect() opens
    // the next for its entry's own address family.
    auto native = std::make_unique<Native>();
    connected = co_await await_status(
        [&](auto handler) { native->socket.async_connect(entry.endpoint(), std::move(handler)); });
    if (!connected) continue;
    CO_TRY(prepare(native->socket));
    co_return Socket(std::move(native));
  }
  co_return fail(connected.error());
}

Task<IoResult<std::size_t>> Socket::read_some(std::span<char> buffer) {
  co_await yield();  // A peer that always has more must not keep the loop to itself.
  while (true) {
    error_code error;
    const std::size_t count = native_->socket.read_some(asio::buffer(buffer.data(), buffer.size()), error);
    // End of stream gives a count of 0, as does an empty buffer, so a caller who takes 0 for the
    // end must pass room for at least a byte.
    if (!error || error == asio::error::eof) co_return count;
    if (error != asio::error::would_block) co_return fail(std::error_code(error));
    CO_TRY(co_await wait_readable());
  }
}

Task<IoResult<>> Socket::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    error_code error;
    // Nothing is accepted on would_block, so the same bytes are tried again. If the system takes 6
    // of 10, the next round offers the remaining 4.
    bytes.remove_prefix(native_->socket.write_some(asio::buffer(bytes), error));
    if (error == asio::error::would_block) {
      CO_TRY(co_await wait_writable());
    } else {
      CO_TRY(to_result(error));
    }
  }
  co_return {};
}

Task<> Socket::shutdown_send() {
  error_code ignored;
  // Closes the sending side alone; data from the peer can still be read.
  native_->socket.shutdown(tcp::socket::shutdown_send, ignored);
  co_return;
}

int Socket::descriptor() const {
  return native_->socket.native_handle();
}

Task<IoResult<>> Socket::wait_readable() {
  return wait_until(native_->socket, tcp::socket::wait_read);
}

Task<IoResult<>> Socket::wait_writable() {
  return wait_until(native_->socket, tcp::socket::wait_write);
}

Listener::Listener(std::unique_ptr<Native> native) : native_(std::move(native)) {}
Listener::Listener(Listener&&) noexcept = default;
Listener& Listener::operator=(Listener&&) noexcept = default;
Listener::~Listener() = default;

IoResult<Listener> Listener::bind_loopback() {
  auto native = std::make_unique<Native>();
  tcp::acceptor& acceptor = native->acceptor;
  error_code error;
  TRY(to_result(acceptor.open(tcp::v4(), error)));
  keep_from_children(acceptor.native_handle());
  TRY(to_result(acceptor.non_blocking(true, error)));
  // Port 0 lets the system pick a free one, which is read back below for port().
  TRY(to_result(acceptor.bind({asio::ip::address_v4::loopback(), 0}, error)));
  TRY(to_result(acceptor.listen(tcp::acceptor::max_listen_connections, error)));
  native->port = acceptor.local_endpoint(error).port();
  TRY(to_result(error));
  return Listener(std::move(native));
}

std::uint16_t Listener::port() const {
  return native_->port;
}

std::string Listener::http_origin() const {
  return fmt::format("http://127.0.0.1:{}", port());
}

Task<IoResult<Socket>> Listener::accept() {
  auto accepted = std::make_unique<Socket::Native>();
  error_code error;
  // Readiness is just a hint: the connection may be gone by the time of accept(), which then
  // reports would_block and leads to another wait.
  while (native_->acceptor.accept(accepted->socket, error) == asio::error::would_block) {
    CO_TRY(co_await wait_until(native_->acceptor, tcp::acceptor::wait_read));
  }
  CO_TRY(to_result(error));
  // Neither close-on-exec nor non-blocking mode can be counted on to carry over from the acceptor.
  CO_TRY(prepare(accepted->socket));
  co_return Socket(std::move(accepted));
}

}  // namespace galvertine::async
