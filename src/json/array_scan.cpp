#include "json/array_scan.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "json/plain_text.h"

namespace galvertine::json {
namespace {

// The bytes that a scan outside strings stops at: quotes and brackets. Lower-casing maps "[" and "]" onto "{" and "}".
std::uint64_t stops(std::uint64_t word) {
  const std::uint64_t folded = word | (kEachByte * 0x20);
  return zero_bytes(word ^ (kEachByte * '"')) | zero_bytes(folded ^ (kEachByte * '{')) |
         zero_bytes(folded ^ (kEachByte * '}'));
}

bool is_stop(char byte) {
  return byte == '"' || byte == '[' || byte == ']' || byte == '{' || byte == '}';
}

// The length of the longest prefix of `text` without a quote or bracket, and the commas in it. Numbers, commas and
// brackets alternate too quickly in a large answer for a branch on each byte, so eight bytes are looked at at once.
std::size_t plain_structure_length(std::string_view text, std::size_t& commas) {
  std::size_t length = 0;
  for (std::uint64_t word = 0; length + sizeof word <= text.size(); length += sizeof word) {
    std::memcpy(&word, text.data() + length, sizeof word);
    const std::uint64_t comma_bytes = zero_bytes(word ^ (kEachByte * ','));
    if (const std::uint64_t stop_bytes = stops(word); stop_bytes != 0) {
      const int stop_bit = std::countr_zero(stop_bytes);
      commas += static_cast<std::size_t>(std::popcount(comma_bytes & ((std::uint64_t{1} << stop_bit) - 1)));
      return length + static_cast<std::size_t>(stop_bit) / 8;
    }
    commas += static_cast<std::size_t>(std::popcount(comma_bytes));
  }
  for (; length < text.size() && !is_stop(text[length]); ++length) commas += text[length] == ',' ? 1 : 0;
  return length;
}

// The last byte before `at` that is not white space, or none.
char last_before(std::string_view text, std::size_t at) {
  while (at > 0 && is_json_space(text[at - 1])) --at;
  return at == 0 ? '\0' : text[at - 1];
}

}  // namespace

void ArrayScan::scan(std::string_view text, ArrayWatch& watch) {
  std::size_t at = at_;
  while (at < text.size() && !stopped_) {
    if (in_string_) {
      at = past_string(text, at);
      if (in_string_) break;  // The string goes on beyond what has arrived.
      continue;
    }
    std::size_t commas = 0;
    at += plain_structure_length(text.substr(at), commas);
    if (!open_.empty()) open_.back().commas += commas;
    if (at == text.size()) break;
    const char byte = text[at++];
    if (byte == '"') {
      in_string_ = true;
    } else if (byte == '[' || byte == '{') {
      open(text, at - 1, watch);
    } else {
      close(text, at, watch);
    }
  }
  at_ = at;
}

std::size_t ArrayScan::past_string(std::string_view text, std::size_t at) {
  while (true) {
    at += plain_prefix_length(text.substr(at));
    if (at >= text.size()) return at;
    const char byte = text[at];
    if (byte == '"') {
      in_string_ = false;
      return at + 1;
    }
    if (byte == '\\') {
      // The escaped character has yet to arrive.
      if (at + 1 == text.size()) return at;
      at += 2;
    } else {
      ++at;  // A control character, which the parse refuses.
    }
  }
}

void ArrayScan::open(std::string_view text, std::size_t begin, ArrayWatch& watch) {
  if (open_.size() >= max_depth_) {
    stopped_ = true;
    return;
  }
  const bool is_array = text[begin] == '[';
  const bool is_watched = is_array && !is_watching_ && last_before(text, begin) == ':' && watch.offer(begin);
  open_.push_back({.begin = begin, .is_array = is_array, .is_watched = is_watched});
  is_watching_ = is_watching_ || is_watched;
}

void ArrayScan::close(std::string_view text, std::size_t end, ArrayWatch& watch) {
  if (open_.empty() || open_.back().is_array != (text[end - 1] == ']')) {
    stopped_ = true;
    return;
  }
  const Open closing = open_.back();
  open_.pop_back();
  const std::size_t elements = last_before(text, end - 1) == text[closing.begin] ? 0 : closing.commas + 1;
  if (!open_.empty()) {
    Open& around = open_.back();
    around.holds_large = around.holds_large || end - closing.begin >= large_bytes_;
    if (closing.is_array && around.is_array) around.nested_elements += elements;
  }
  if (!closing.is_watched) return;
  is_watching_ = false;
  watch.closed(
      {.begin = closing.begin,
       .end = end,
       .depth = open_.size() + 1,
       .size = {.elements = elements, .nested_elements = closing.nested_elements, .text_bytes = end - closing.begin},
       .holds_large = closing.holds_large});
}

}  // namespace galvertine::json
