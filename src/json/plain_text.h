// The byte tests of the scanners' inner loops: where the next character that JSON escapes is, for the writer and the
// raw scanner, and JSON's white space.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace galvertine::json {

// One in each byte of a word.
inline constexpr std::uint64_t kEachByte = 0x0101010101010101;

// JSON's white space.
inline bool is_json_space(char byte) {
  return byte == ' ' || byte == '\n' || byte == '\r' || byte == '\t';
}

// The length of the longest prefix without a quote, a backslash or a control character. Page text is long and mostly
// plain, so it is tested eight bytes at a time.
inline std::size_t plain_prefix_length(std::string_view text) {
  static_assert(std::endian::native == std::endian::little);
  // Marks the first such byte exactly. Marks after it may be false.
  const auto bytes_below = [](std::uint64_t word, std::uint64_t limit) {
    return (word - kEachByte * limit) & ~word & (kEachByte * 0x80);
  };
  std::size_t length = 0;
  for (std::uint64_t word = 0; length + sizeof word <= text.size(); length += sizeof word) {
    std::memcpy(&word, text.data() + length, sizeof word);
    const std::uint64_t marks =
        bytes_below(word, 0x20) | bytes_below(word ^ (kEachByte * '"'), 1) | bytes_below(word ^ (kEachByte * '\\'), 1);
    if (marks != 0) return length + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
  }
  const auto is_plain = [](unsigned char byte) { return byte >= 0x20 && byte != '"' && byte != '\\'; };
  while (length < text.size() && is_plain(static_cast<unsigned char>(text[length]))) ++length;
  return length;
}

}  // namespace galvertine::json
