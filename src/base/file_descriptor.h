// An owned POSIX file descriptor, and the blocking reads and writes that hide interruptions and short counts.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/result.h"

namespace galvertine::base {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  // A negative number, such as that of a failed open(), makes an empty object.
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  FileDescriptor& operator=(FileDescriptor other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    return *this;
  }
  ~FileDescriptor();

  explicit operator bool() const { return descriptor_ >= 0; }
  int get() const { return descriptor_; }

 private:
  int descriptor_ = -1;
};

// `errno` as a value.
std::error_code last_os_error();

// What a write reports when the descriptor takes no bytes at all, where waiting would only repeat it.
std::error_code write_zero_error();

// For a system error its description and number, as "Broken pipe (os error 32)"; otherwise the description alone.
std::string error_text(std::error_code error);

// Both wait also on a non-blocking descriptor. A read of 0 bytes is the end of input.
Result<std::size_t, std::error_code> read_some(int descriptor, std::span<char> buffer);
Result<void, std::error_code> write_all(int descriptor, std::string_view bytes);

// Gives a pipe 1 MiB of room, where the system allows that, so that a writer which comes back to it only now and then
// puts more through at each turn. Only advice: a descriptor of another kind, or a system that refuses, is left as it
// is. The room of a socket is the writing end's to set.
void widen_pipe(int descriptor);

}  // namespace galvertine::base
