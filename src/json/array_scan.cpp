#include "json/array_scan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "json/plain_text.h"

namespace galvertine::json {
namespace {

constexpr std::size_t kBlockBytes = 64;

// The bytes of a block that the scan looks at, one bit each, the first byte's lowest.
struct BlockMasks {
  std::uint64_t quotes = 0;
  std::uint64_t backslashes = 0;
  std::uint64_t opens = 0;   // "[" and "{"
  std::uint64_t closes = 0;  // "]" and "}"
  std::uint64_t commas = 0;
};

// Of 64 bytes. Lower-casing maps "[" and "]" onto "{" and "}".
BlockMasks masks_of(const char* block) {
  BlockMasks masks;
#if defined(__SSE2__)
  constexpr std::size_t kLanes = 16;
  const auto bits = [](__m128i equal) { return static_cast<std::uint64_t>(_mm_movemask_epi8(equal)) & 0xFFFF; };
  for (std::size_t lane = 0; lane < kBlockBytes; lane += kLanes) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + lane));
    const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
    masks.quotes |= bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'))) << lane;
    masks.backslashes |= bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))) << lane;
    masks.opens |= bits(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{'))) << lane;
    masks.closes |= bits(_mm_cmpeq_epi8(folded, _mm_set1_epi8('}'))) << lane;
    masks.commas |= bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(','))) << lane;
  }
#else
  for (std::size_t index = 0; index < kBlockBytes; ++index) {
    const std::uint64_t bit = std::uint64_t{1} << index;
    const char folded = static_cast<char>(block[index] | 0x20);
    if (block[index] == '"') masks.quotes |= bit;
    if (block[index] == '\\') masks.backslashes |= bit;
    if (folded == '{') masks.opens |= bit;
    if (folded == '}') masks.closes |= bit;
    if (block[index] == ',') masks.commas |= bit;
  }
#endif
  return masks;
}

// The bytes of a block of `size` bytes that a backslash escapes. `escapes_first` carries a backslash at the end of one
// block over to the next. Backslashes are rare, so they are taken one at a time.
std::uint64_t escaped_bytes(std::uint64_t backslashes, std::size_t size, bool& escapes_first) {
  std::uint64_t escaped = escapes_first ? 1 : 0;
  // An escaped backslash escapes nothing.
  backslashes &= ~escaped;
  escapes_first = false;
  while (backslashes != 0) {
    const auto at = static_cast<std::size_t>(std::countr_zero(backslashes));
    if (at + 1 == size) {
      escapes_first = true;
      break;
    }
    escaped |= std::uint64_t{1} << (at + 1);
    backslashes &= ~(std::uint64_t{3} << at);
  }
  return escaped;
}

// Bit i is the parity of the bits of `bits` up to i.
std::uint64_t prefix_parity(std::uint64_t bits) {
  for (const int shift : {1, 2, 4, 8, 16, 32}) bits ^= bits << shift;
  return bits;
}

std::uint64_t below(std::size_t at) {
  return at >= kBlockBytes ? ~std::uint64_t{0} : (std::uint64_t{1} << at) - 1;
}

// The last byte before `at` that is not white space, or none.
char last_before(std::string_view text, std::size_t at) {
  while (at > 0 && is_json_space(text[at - 1])) --at;
  return at == 0 ? '\0' : text[at - 1];
}

}  // namespace

void ArrayScan::scan(std::string_view text, ArrayWatch& watch) {
  for (std::size_t at = at_; at < text.size() && !stopped_; at += kBlockBytes) {
    if (!scan_block(text, at, std::min(kBlockBytes, text.size() - at), watch)) break;
  }
  at_ = text.size();
}

bool ArrayScan::scan_block(std::string_view text, std::size_t at, std::size_t size, ArrayWatch& watch) {
  std::array<char, kBlockBytes> padded;
  const char* block = text.data() + at;
  if (size < kBlockBytes) {
    padded.fill(' ');
    std::memcpy(padded.data(), block, size);
    block = padded.data();
  }
  const BlockMasks masks = masks_of(block);
  const std::uint64_t quotes = masks.quotes & ~escaped_bytes(masks.backslashes, size, escapes_next_);
  // Set from an opening quote up to its closing one, which is outside.
  const std::uint64_t in_string = prefix_parity(quotes) ^ (in_string_ ? ~std::uint64_t{0} : 0);
  in_string_ = (in_string >> (size - 1) & 1) != 0;
  std::uint64_t brackets = (masks.opens | masks.closes) & ~in_string & below(size);
  std::uint64_t commas = masks.commas & ~in_string & below(size);
  while (brackets != 0) {
    const auto bracket = static_cast<std::size_t>(std::countr_zero(brackets));
    brackets &= brackets - 1;
    if (const std::uint64_t before = commas & below(bracket); before != 0) {
      count_commas(static_cast<std::size_t>(std::popcount(before)), at + 63 - std::countl_zero(before));
      commas &= ~before;
    }
    if ((masks.opens >> bracket & 1) != 0) {
      open(text, at + bracket, watch);
    } else {
      close(text, at + bracket + 1, watch);
    }
    if (stopped_) return false;
  }
  if (commas != 0) count_commas(static_cast<std::size_t>(std::popcount(commas)), at + 63 - std::countl_zero(commas));
  return true;
}

void ArrayScan::count_commas(std::size_t count, std::size_t last) {
  if (open_.empty()) return;
  Open& innermost = open_.back();
  innermost.commas += count;
  if (!innermost.is_watched) return;
  const std::size_t after = cuts_.empty() ? innermost.begin : cuts_.back().comma;
  // The commas before the last are one fewer than those so far, and the elements before it one more.
  if (last - after >= range_bytes_) {
    cuts_.push_back({.comma = last, .elements = innermost.commas, .nested_elements = innermost.nested_elements});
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
  if (is_watched) cuts_.clear();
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
       .holds_large = closing.holds_large,
       .cuts = std::exchange(cuts_, {})});
}

}  // namespace galvertine::json
