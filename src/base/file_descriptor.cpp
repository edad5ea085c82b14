#include "base/file_descriptor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <fmt/format.h>

namespace galvertine::base {
namespace {

#if defined(F_SETPIPE_SZ)
// Linux's default for the largest pipe that a process without privileges may ask for; sixteen times its first size.
constexpr int kWidePipeBytes = 1024 * 1024;
#endif

// After a failed call: whether to repeat it, having waited for `readiness` if that is what was missing.
bool should_repeat(int descriptor, short readiness) {
  if (errno != EAGAIN) return errno == EINTR;
  pollfd waiting{.fd = descriptor, .events = readiness};
  return ::poll(&waiting, 1, -1) >= 0 || errno == EINTR;
}

class WriteZeroCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "write zero"; }
  std::string message(int /*condition*/) const override { return "write zero"; }
};

}  // namespace

FileDescriptor::~FileDescriptor() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::error_code last_os_error() {
  return {errno, std::generic_category()};
}

std::error_code write_zero_error() {
  static const WriteZeroCategory category;
  return {1, category};
}

std::string error_text(std::error_code error) {
  if (error.category() != std::generic_category() && error.category() != std::system_category()) {
    return error.message();
  }
  return fmt::format("{} (os error {})", error.message(), error.value());
}

Result<std::size_t, std::error_code> read_some(int descriptor, std::span<char> buffer) {
  while (true) {
    const ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (!should_repeat(descriptor, POLLIN)) return fail(last_os_error());
  }
}

Result<void, std::error_code> write_all(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(descriptor, bytes.data(), bytes.size());
    if (count == 0) return fail(write_zero_error());
    if (count > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(count));
    } else if (!should_repeat(descriptor, POLLOUT)) {
      return fail(last_os_error());
    }
  }
  return {};
}

void widen_pipe([[maybe_unused]] int descriptor) {
#if defined(F_SETPIPE_SZ)
  struct stat status{};
  if (::fstat(descriptor, &status) != 0 || !S_ISFIFO(status.st_mode)) return;
  if (::fcntl(descriptor, F_GETPIPE_SZ) >= kWidePipeBytes) return;
  // Refused where the system's limit is lower, or where the user's pipes already hold their share.
  (void)::fcntl(descriptor, F_SETPIPE_SZ, kWidePipeBytes);
#endif
}

}  // namespace galvertine::base
