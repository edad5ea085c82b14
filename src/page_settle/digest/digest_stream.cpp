/*
 * Feeds SHA-256 through a buffer of 4096 bytes, so that small items reach the library in bulk.
 * value() writes a tag byte and then the payload, and an array's elements come back to it through
 * values(). finish() hashes what is still buffered and closes the context, so nothing may be
 * appended after it.
 */
#include "page_settle/digest/digest_stream.h"

#include <bit>
#include <stdexcept>
#include <utility>

#include <openssl/evp.h>

namespace galvertine::page_settle {
namespace {

// The numbers are hashed, and CanonicalWriter's 0 for null and 5 for an object must match them, so
// the order has to stay.
enum ValueTag : std::uint8_t { NullTag, BooleanTag, NumberTag, StringTag, ArrayTag, ObjectTag };

// Hashing fails only when memory has run out or the library is broken.
void require(int succeeded) {
  if (succeeded != 1) throw std::runtime_error("SHA-256 is unavailable");
}

}  // namespace

DigestStream::DigestStream(std::string_view label) : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
  require(context_ && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr));
  text(label);
}

DigestStream& DigestStream::value(json::View value) {
  if (!value.exists()) return byte(NullTag);
  const json::Value& item = *value.get();
  switch (item.kind()) {
    using enum boost::json::kind;
    case null: return byte(NullTag);
    case bool_: return byte(BooleanTag).byte(item.get_bool());
    case int64: return number(item.get_int64());
    case uint64: return number(item.get_uint64());
    // By its bits, so 1.0 feeds 0x3FF0000000000000 where the integer 1 feeds 1.
    case double_: return number(std::bit_cast<std::uint64_t>(item.get_double()));
    case string: return byte(StringTag).text(*value.string());
    case array: return byte(ArrayTag).values(value.elements());
    case object: return byte(ObjectTag);
  }
  std::unreachable();
}

DigestStream& DigestStream::number(std::uint64_t payload) {
  return byte(NumberTag).u64(payload);
}

DigestStream& DigestStream::values(std::span<const json::Value> values) {
  u64(values.size());
  for (const json::Value& item : values) value(item);
  return *this;
}

Digest DigestStream::finish() {
  Digest result;
  require(EVP_DigestUpdate(context_.get(), buffer_.data(), buffered_));
  require(EVP_DigestFinal_ex(context_.get(), result.data(), nullptr));
  return result;
}

DigestStream& DigestStream::flush_and_append(const void* bytes, std::size_t size) {
  // The buffered bytes came first and must be hashed first: with 4090 waiting, an item of 8 does
  // not fit, so the 4090 go out and then the 8.
  require(EVP_DigestUpdate(context_.get(), buffer_.data(), std::exchange(buffered_, 0)));
  require(EVP_DigestUpdate(context_.get(), bytes, size));
  return *this;
}

}  // namespace galvertine::page_settle
