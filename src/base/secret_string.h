// A password or key. It cannot be formatted, logged or written as JSON, so every use is a visible call of expose(), and
// its bytes are overwritten with zeros before their memory is released.
#pragma once

#include <cstring>
#include <string>
#include <utility>

namespace galvertine::base {

// Overwrites all of the string's storage, also what an earlier, longer content left there, and empties it.
inline void wipe(std::string& bytes) {
  bytes.resize(bytes.capacity());
  std::memset(bytes.data(), 0, bytes.size());
  __asm__ __volatile__("" : : "r"(bytes.data()) : "memory");  // Or the compiler drops a store that nothing reads.
  bytes.clear();
}

class SecretString {
 public:
  SecretString() = default;
  explicit SecretString(std::string text) : text_(std::move(text)) {}
  SecretString(const SecretString&) = default;
  SecretString(SecretString&&) noexcept = default;
  SecretString& operator=(SecretString other) noexcept {
    text_.swap(other.text_);
    return *this;
  }
  ~SecretString() { wipe(text_); }

  const std::string& expose() const { return text_; }
  bool empty() const { return text_.empty(); }

  bool operator==(const SecretString&) const = default;

 private:
  std::string text_;
};

}  // namespace galvertine::base
