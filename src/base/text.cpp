/*
 * Walks UTF-8 one scalar value at a time. Nearly all of it rests on take_scalar(), which shortens
 * a view from the front by at least one byte, so a loop that runs until the view is empty ends
 * even on malformed input. Cuts, trims and splits hand back views into the caller's bytes, while
 * functions that change text build a new string. utf8proc does the decoding beyond ASCII, the
 * categories and the lower-case mapping.
 */
#include "base/text.h"

#include <algorithm>
#include <array>
#include <concepts>

#include <utf8proc.h>

namespace galvertine::base {
namespace {

constexpr bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// A scalar value beyond U+FFFF takes a surrogate pair.
constexpr std::size_t utf16_units(char32_t scalar) {
  return scalar > 0xFFFF ? 2 : 1;
}

// The longest prefix whose scalar values together weigh at most `budget`.
std::string_view cut_by_weight(std::string_view text, std::size_t budget, auto weigh) {
  if (text.size() <= budget) return text;  // Nothing weighs more than its bytes.
  std::string_view rest = text;
  while (!rest.empty()) {
    // Measured before the scalar value is taken, so the prefix ends ahead of the one that breaks
    // the budget: "a😀b" cut to 2 UTF-16 units spends 1 on "a", finds 2 > 1 for the emoji and
    // returns "a".
    const std::size_t kept = text.size() - rest.size();
    const std::size_t weight = weigh(take_scalar(rest));
    if (weight > budget) return text.substr(0, kept);
    budget -= weight;
  }
  return text;
}

// Removes and returns the leading scalar values that satisfy `matches`.
std::string_view take_while(std::string_view& text, auto matches) {
  const std::string_view whole = text;
  // `rest` runs one scalar value ahead, and `text` catches up only after a match, so the first
  // mismatch stays in `text`.
  for (std::string_view rest = text; !rest.empty() && matches(take_scalar(rest));) text = rest;
  return whole.substr(0, whole.size() - text.size());
}

bool has_category(char32_t scalar, std::same_as<utf8proc_category_t> auto... categories) {
  const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(scalar));
  return ((category == categories) || ...);
}

bool is_cased(char32_t scalar) {
  return has_category(scalar, UTF8PROC_CATEGORY_LU, UTF8PROC_CATEGORY_LL, UTF8PROC_CATEGORY_LT);
}

// Marks, modifiers and the punctuation that may stand inside a word.
bool is_case_ignorable(char32_t scalar) {
  constexpr std::u32string_view kInsideWords =
      U"'.:\u00B7\u0387\u055F\u05F4\u2018\u2019\u2024\u2027\uFE13\uFE52\uFE55\uFF07\uFF0E\uFF1A";
  return kInsideWords.contains(scalar) ||
         has_category(scalar, UTF8PROC_CATEGORY_MN, UTF8PROC_CATEGORY_ME, UTF8PROC_CATEGORY_CF, UTF8PROC_CATEGORY_LM,
                      UTF8PROC_CATEGORY_SK);
}

// Takes its view by value: looking ahead does not move the caller's position.
bool cased_follows(std::string_view text) {
  take_while(text, is_case_ignorable);
  return !text.empty() && is_cased(take_scalar(text));
}

}  // namespace

char32_t take_scalar(std::string_view& text) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  if (bytes[0] < 0x80) {
    text.remove_prefix(1);
    return bytes[0];
  }
  utf8proc_int32_t scalar = 0;
  const utf8proc_ssize_t length = utf8proc_iterate(bytes, std::ssize(text), &scalar);
  // After a failed decode only one byte goes, so that a valid sequence right behind it is still
  // found. A lone E2 82 at the end thus reads as two U+FFFD.
  text.remove_prefix(length > 0 ? static_cast<std::size_t>(length) : 1);
  return length > 0 ? static_cast<char32_t>(scalar) : kReplacementCharacter;
}

void append_scalar(std::string& text, char32_t scalar) {
  std::array<utf8proc_uint8_t, 4> bytes;
  const auto length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(scalar), bytes.data());
  text.append(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(length));
}

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t before = text.size();
    // A genuine U+FFFD takes three bytes, so only its coming from a single byte marks malformed
    // input.
    if (take_scalar(text) == kReplacementCharacter && before - text.size() == 1) return false;
  }
  return true;
}

std::string repair_utf8(std::string_view bytes) {
  std::string repaired;
  // Exact for well-formed input; a malformed byte grows to three.
  repaired.reserve(bytes.size());
  while (!bytes.empty()) append_scalar(repaired, take_scalar(bytes));
  return repaired;
}

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (; !text.empty(); take_scalar(text)) ++count;
  return count;
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  while (!text.empty()) units += utf16_units(take_scalar(text));
  return units;
}

std::size_t scalar_length(char first) {
  const auto byte = static_cast<unsigned char>(first);
  return byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
}

std::size_t cut_scalar_bytes(std::string_view text) {
  // A scalar value takes at most four bytes, and its first byte says how many.
  for (std::size_t back = 1; back <= std::min<std::size_t>(text.size(), 3); ++back) {
    // Looks back for the last byte that is no continuation. For "a" E2 82 that is E2, two from the
    // end; it announces three bytes, so 2 is returned. Three steps suffice, since an unfinished
    // value holds at most three bytes.
    const char byte = text[text.size() - back];
    if (is_continuation(byte)) continue;
    return scalar_length(byte) > back ? back : 0;
  }
  return 0;
}

std::string_view cut_bytes(std::string_view text, std::size_t max_bytes) {
  // Also keeps text[max_bytes] below in range. That byte is the first one dropped: while it is a
  // continuation, the cut would split a value, so "é" cut to 1 byte becomes empty.
  if (text.size() <= max_bytes) return text;
  while (max_bytes > 0 && is_continuation(text[max_bytes])) --max_bytes;
  return text.substr(0, max_bytes);
}

std::string_view cut_scalars(std::string_view text, std::size_t max_scalars) {
  return cut_by_weight(text, max_scalars, [](char32_t) { return std::size_t{1}; });
}

std::string_view cut_utf16(std::string_view text, std::size_t max_units) {
  return cut_by_weight(text, max_units, utf16_units);
}

std::string truncate_with_ellipsis(std::string_view text, std::size_t max_scalars) {
  std::string kept(cut_scalars(text, max_scalars));
  // The kept text is a prefix, so a smaller size means something was cut. The ellipsis comes on
  // top of `max_scalars`.
  if (kept.size() < text.size()) kept += "…";
  return kept;
}

bool is_whitespace(char32_t scalar) {
  if (scalar < 0x80) return scalar == ' ' || (scalar >= '\t' && scalar <= '\r');
  return scalar == 0x85 || scalar == 0xA0 || scalar == 0x1680 || (scalar >= 0x2000 && scalar <= 0x200A) ||
         scalar == 0x2028 || scalar == 0x2029 || scalar == 0x202F || scalar == 0x205F || scalar == 0x3000;
}

std::string_view trim_start(std::string_view text) {
  take_while(text, is_whitespace);
  return text;
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty()) {
    const std::string_view before_last = cut_bytes(text, text.size() - 1);
    std::string_view last = text.substr(before_last.size());
    // `last` holds more than one scalar value when stray continuation bytes follow the space, as
    // in 20 80; without the second test they would be trimmed along with it.
    if (!is_whitespace(take_scalar(last)) || !last.empty()) break;
    text = before_last;
  }
  return text;
}

std::string_view trim(std::string_view text) {
  return trim_end(trim_start(text));
}

bool is_blank(std::string_view text) {
  return trim_start(text).empty();
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
  std::vector<std::string_view> words;
  // Trimming before each test means that no word is empty and that trailing white space adds none.
  for (text = trim_start(text); !text.empty(); text = trim_start(text)) {
    words.push_back(take_while(text, [](char32_t scalar) { return !is_whitespace(scalar); }));
  }
  return words;
}

std::string collapse_whitespace(std::string_view text) {
  std::string collapsed;
  for (const std::string_view word : split_whitespace(text)) {
    if (!collapsed.empty()) collapsed += ' ';
    collapsed += word;
  }
  return collapsed;
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  // An empty separator would be found at 0 forever; the text is then returned as one piece. "a,,b"
  // split at "," gives "a", "" and "b".
  while (!separator.empty()) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) break;
    pieces.push_back(text.substr(0, at));
    text.remove_prefix(at + separator.size());
  }
  pieces.push_back(text);
  return pieces;
}

std::string replace_all(std::string_view text, std::string_view pattern, std::string_view replacement) {
  std::string replaced;
  // Empty before the first piece, then the replacement. Inserted text is not searched again: "aaa"
  // with "aa" replaced by "b" gives "ba".
  std::string_view joint;
  for (const std::string_view piece : split(text, pattern)) {
    replaced.append(joint).append(piece);
    joint = replacement;
  }
  return replaced;
}

std::string to_lower(std::string_view text) {
  std::string lower;
  lower.reserve(text.size());
  // Whether the nearest scalar value before this one that is not case-ignorable is cased. With
  // cased_follows() it finds the end of a word: the last sigma of "ΟΣ" becomes "ς", but a lone "Σ"
  // becomes "σ".
  bool follows_cased = false;
  while (!text.empty()) {
    const char32_t scalar = take_scalar(text);
    // Becomes two scalar values, which the one-to-one utf8proc_tolower() cannot return.
    if (scalar == U'İ') {
      lower += "i\u0307";
    } else if (scalar == U'Σ' && follows_cased && !cased_follows(text)) {
      lower += "ς";
    } else {
      append_scalar(lower, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(scalar))));
    }
    // Ignorable ones leave the flag alone, so an apostrophe does not end a word.
    if (!is_case_ignorable(scalar)) follows_cased = is_cased(scalar);
  }
  return lower;
}

// Bytes from 0x80 up stay as they are, so multi-byte sequences survive.
std::string to_ascii_lower(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), ascii_lower);
  return lower;
}

bool equals_ignoring_ascii_case(std::string_view left, std::string_view right) {
  return std::ranges::equal(left, right, {}, ascii_lower, ascii_lower);
}

}  // namespace galvertine::base
