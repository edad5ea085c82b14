// A page script embedded at build time, as "<module>/embedded_scripts.h" declares them.
//
// Its text holds this process's container symbol in place of the placeholder, so that every script finds the
// container object and what the bootstrap kept there. The text is made on first use, so a script that a process never
// sends costs it no memory. Safe to read from any thread.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace galvertine::browser_assets {

class EmbeddedScript {
 public:
  explicit constexpr EmbeddedScript(std::string_view joined) : joined_(joined) {}
  EmbeddedScript(const EmbeddedScript& other) : joined_(other.joined_), text_(other.text_.load()) {}
  EmbeddedScript& operator=(const EmbeddedScript&) = delete;

  [[nodiscard]] std::string_view text() const;
  // Where a script is passed on, it is its text.
  operator std::string_view() const { return text(); }  // NOLINT(google-explicit-constructor)

 private:
  std::string_view joined_;
  mutable std::atomic<const std::string*> text_ = nullptr;
};

}  // namespace galvertine::browser_assets
