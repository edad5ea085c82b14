// Where a `Writer` sends its text. Every sink receives the same bytes for the same input, so a size measured on one is
// the size written on another. A `CountingSink` is told the length of a dynamic value instead of being given its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/numbers.h"

namespace galvertine::json {

// A sink that can fail remembers its first failure and reports it to its owner when the text is complete.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void append(std::string_view bytes) = 0;
};

// Appends to a string of the caller's.
class BufferSink final : public Sink {
 public:
  explicit BufferSink(std::string& text) : text_(text) {}
  void append(std::string_view bytes) override { text_.append(bytes); }

 private:
  std::string& text_;
};

class CountingSink final : public Sink {
 public:
  void append(std::string_view bytes) override { add(bytes.size()); }
  // For bytes that are measured but not written. The count saturates, so that no size can pass for a small one.
  void add(std::uint64_t bytes) { count_ = base::saturating_add(count_, bytes); }
  std::uint64_t count() const { return count_; }

 private:
  std::uint64_t count_ = 0;
};

}  // namespace galvertine::json
