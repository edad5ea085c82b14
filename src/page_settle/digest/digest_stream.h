// SHA-256 over a stream of counts, texts and JSON values. Every item carries its length or kind, so that two different
// sequences never make the same bytes. Pictures of a page are compared by such digests alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include "json/view.h"

struct evp_md_ctx_st;

namespace galvertine::page_settle {

using Digest = std::array<std::uint8_t, 32>;

class DigestStream {
 public:
  // The label keeps streams of different meaning apart.
  explicit DigestStream(std::string_view label);

  DigestStream& byte(std::uint8_t value) { return append(&value, 1); }

  // Eight bytes, the least significant first; a negative number in two's complement.
  DigestStream& u64(std::uint64_t value) {
    std::array<std::uint8_t, 8> bytes;
    for (std::size_t index = 0; index < bytes.size(); ++index) bytes[index] = value >> (8 * index);
    return append(bytes.data(), bytes.size());
  }

  DigestStream& text(std::string_view value) { return u64(value.size()).append(value.data(), value.size()); }
  DigestStream& digest(const Digest& value) { return u64(value.size()).append(value.data(), value.size()); }

  // A value's kind and payload. Missing is the same as null, and an object's members are left out.
  DigestStream& value(json::View value);
  // What value() feeds for a JSON integer.
  DigestStream& number(std::uint64_t payload);
  // The count, then each value.
  DigestStream& values(std::span<const json::Value> values);
  // What value() feeds for a value, encoded before (see CanonicalWriter).
  DigestStream& encoded(std::string_view bytes) { return append(bytes.data(), bytes.size()); }

  Digest finish();

 private:
  // A large page is millions of items of a few bytes, and a call into the library for each would cost the most.
  static constexpr std::size_t kBufferBytes = 4096;

  DigestStream& append(const void* bytes, std::size_t size) {
    if (size > kBufferBytes - buffered_) return flush_and_append(bytes, size);
    if (size != 0) std::memcpy(buffer_.data() + buffered_, bytes, size);
    buffered_ += size;
    return *this;
  }
  DigestStream& flush_and_append(const void* bytes, std::size_t size);

  std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st*)> context_;
  std::size_t buffered_ = 0;
  std::array<std::uint8_t, kBufferBytes> buffer_;
};

}  // namespace galvertine::page_settle
