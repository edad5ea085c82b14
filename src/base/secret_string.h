// A password or key. It cannot be formatted, logged or written as JSON, so every use is a visible call of expose().
#pragma once

#include <string>
#include <utility>

namespace galvertine::base {

class SecretString {
 public:
  SecretString() = default;
  explicit SecretString(std::string text) : text_(std::move(text)) {}

  const std::string& expose() const { return text_; }
  bool empty() const { return text_.empty(); }

  bool operator==(const SecretString&) const = default;

 private:
  std::string text_;
};

}  // namespace galvertine::base
