// Text is UTF-8 in a std::string. Limits come in three units: bytes, scalar values and UTF-16 code units (what a page
// script's `length` counts). No cut splits a scalar value, and malformed input is never read past its end.
//
// The functions that return a view return one into their argument.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace galvertine::base {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// Removes the first scalar value from a non-empty text. A malformed byte is removed alone and reads as U+FFFD.
char32_t take_scalar(std::string_view& text);
void append_scalar(std::string& text, char32_t scalar);

bool is_valid_utf8(std::string_view text);
// Replaces each malformed byte with U+FFFD.
std::string repair_utf8(std::string_view bytes);

std::size_t scalar_count(std::string_view text);
std::size_t utf16_length(std::string_view text);

// How many bytes the scalar value takes whose first byte this is: 1 for a byte that begins none.
std::size_t scalar_length(char first);
// How many bytes at the end of the text begin a scalar value that they do not hold whole: 0 when the text ends between
// two of them.
std::size_t cut_scalar_bytes(std::string_view text);

// The longest prefix within the limit.
std::string_view cut_bytes(std::string_view text, std::size_t max_bytes);
std::string_view cut_scalars(std::string_view text, std::size_t max_scalars);
std::string_view cut_utf16(std::string_view text, std::size_t max_units);
// The first `max_scalars` scalar values, and "…" when there were more.
std::string truncate_with_ellipsis(std::string_view text, std::size_t max_scalars);

// White space is Unicode's White_Space property.
bool is_whitespace(char32_t scalar);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
std::string_view trim(std::string_view text);
bool is_blank(std::string_view text);
std::vector<std::string_view> split_whitespace(std::string_view text);
// Trims, and turns each run of white space into one space.
std::string collapse_whitespace(std::string_view text);

// Keeps empty pieces: there is always one more piece than separators.
std::vector<std::string_view> split(std::string_view text, std::string_view separator);
std::string replace_all(std::string_view text, std::string_view pattern, std::string_view replacement);

// Unicode's full mapping, as JavaScript's toLowerCase(): "İ" keeps its dot, and a sigma that ends a word is "ς".
std::string to_lower(std::string_view text);
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string to_ascii_lower(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view left, std::string_view right);

constexpr bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
constexpr bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_ascii_alphanumeric(char c) {
  return is_ascii_digit(c) || is_ascii_letter(c);
}

}  // namespace galvertine::base
