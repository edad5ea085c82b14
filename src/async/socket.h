// TCP on the event loop. An operation touches the caller's buffer only while its task runs, so it can be abandoned at
// any time. Destroying a socket closes it; it must outlive its operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "async/task.h"
#include "base/result.h"

namespace galvertine::async {

template <class T = void>
using IoResult = Result<T, std::error_code>;

// One task may read while another writes.
class Stream {
 public:
  virtual ~Stream() = default;

  // 0 bytes is the end of the peer's data.
  virtual Task<IoResult<std::size_t>> read_some(std::span<char> buffer) = 0;
  virtual Task<IoResult<>> write_all(std::string_view bytes) = 0;
  // Tells the peer that nothing more comes. Reading goes on.
  virtual Task<> shutdown_send() = 0;
};

class Socket final : public Stream {
 public:
  // Tries each address of the host in turn.
  static Task<IoResult<Socket>> connect(std::string host, std::uint16_t port);

  Task<IoResult<std::size_t>> read_some(std::span<char> buffer) override;
  Task<IoResult<>> write_all(std::string_view bytes) override;
  Task<> shutdown_send() override;

  // For a library that does its own reading and writing. The descriptor does not block.
  int descriptor() const;
  Task<IoResult<>> wait_readable();
  Task<IoResult<>> wait_writable();

  Socket(Socket&&) noexcept;
  Socket& operator=(Socket&&) noexcept;
  ~Socket() override;

 private:
  friend class Listener;
  struct Native;

  explicit Socket(std::unique_ptr<Native> native);

  std::unique_ptr<Native> native_;
};

class Listener {
 public:
  // On 127.0.0.1, at a port that the operating system chooses.
  static IoResult<Listener> bind_loopback();

  std::uint16_t port() const;
  // "http://127.0.0.1:<port>"
  std::string http_origin() const;

  Task<IoResult<Socket>> accept();

  Listener(Listener&&) noexcept;
  Listener& operator=(Listener&&) noexcept;
  ~Listener();

 private:
  struct Native;

  explicit Listener(std::unique_ptr<Native> native);

  std::unique_ptr<Native> native_;
};

}  // namespace galvertine::async
