/*
 * Steps over JSON text with a cursor and answers views into it, so the caller's text must outlive
 * those results. A walk goes from object() or array() through sequence() and value() to
 * skip_value(), which returns to the first two for nested values. Pieces are handed to the visitor
 * before the rest of the text has been checked, so raw_members() and raw_elements() drop what they
 * gathered when a later step fails. The string and append helpers work on the written form,
 * escapes included.
 */
#include "json/raw.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "base/numbers.h"
#include "base/text.h"
#include "json/parse.h"
#include "json/plain_text.h"
#include "json/view.h"
#include "json/writer.h"

namespace galvertine::json {
namespace {

// Spares most small records a second allocation.
constexpr std::size_t kTypicalItemCount = 16;

// Checks the syntax of what it steps over. After a step that fails, its position means nothing.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  bool is_finished() {
    skip_space();
    return at_ == end_;
  }

  template <class Visit>
  bool object(Visit visit) {
    return sequence('{', '}', [&] {
      skip_space();
      const char* const quote = at_;
      if (!string()) return false;
      // at_ is now just past the closing quote, so both ends move in by one: `"id"` gives the name
      // `id`, escapes still in place.
      const std::string_view name(quote + 1, at_ - 1);
      return take_token(':') && value([&](std::string_view text) { visit(RawMember{name, text}); });
    });
  }

  template <class Visit>
  bool array(Visit visit) {
    return sequence('[', ']', [&] { return value(visit); });
  }

  // The value of the member `name`, among the first members of an object whose values are not arrays or objects.
  std::string_view leading_member(std::string_view wanted) {
    // The outer brace is taken here and not through sequence(), since the walk may stop at any
    // member and need not see the closing brace. For `{"a":1,"b":[2],"c":3}`, asking for `a` gives
    // `1`, while `b` and `c` both give an empty view.
    if (!take_token('{')) return {};
    do {
      skip_space();
      const char* const quote = at_;
      if (!string()) return {};
      const std::string_view name(quote + 1, at_ - 1);
      if (!take_token(':')) return {};
      skip_space();
      if (peek() == '{' || peek() == '[') return {};
      const char* const start = at_;
      if (!skip_value()) return {};
      if (name == wanted) return {start, at_};
    } while (take_token(','));
    return {};
  }

 private:
  // Answers a zero byte at the end of the text, so callers can test a character without a bounds
  // check. No rule here accepts a zero byte, so one inside the text is refused as well.
  char peek() const { return at_ == end_ ? '\0' : *at_; }

  bool take(char expected) {
    if (peek() != expected) return false;
    ++at_;
    return true;
  }

  bool take(std::string_view word) {
    if (!std::string_view(at_, end_).starts_with(word)) return false;
    at_ += word.size();
    return true;
  }

  // When this fails it has still stepped over the white space, and sequence() relies on that.
  bool take_token(char expected) {
    if (take(expected)) return true;
    skip_space();
    return take(expected);
  }

  void skip_space() {
    while (is_json_space(peek())) ++at_;
  }

  template <class Item>
  bool sequence(char open, char close, Item item) {
    // A 128th open container is refused, which also bounds the recursion through skip_value(). A
    // failed walk leaves depth_ raised, so a scanner is not reused after a failure.
    if (!take_token(open) || ++depth_ > kDefaultMaxDepth) return false;
    if (!take_token(close)) {
      do {
        // An item must follow each comma, so `[1,]` fails here: the closing bracket is no value.
        if (!item()) return false;
      } while (take_token(','));
      // Needs no skip of white space, because the failed search for a comma has just done it.
      if (!take(close)) return false;
    }
    --depth_;
    return true;
  }

  template <class Visit>
  bool value(Visit visit) {
    // Skipping before `start` is noted keeps leading white space out of the view; skip_value()
    // stops right behind the value, which keeps out the trailing.
    skip_space();
    const char* const start = at_;
    if (!skip_value()) return false;
    visit(std::string_view(start, at_));
    return true;
  }

  bool skip_value() {
    switch (peek()) {
      case '"': return string();
      case '{': return object([](const RawMember&) {});
      case '[': return array([](std::string_view) {});
      case 't': return take("true");
      case 'f': return take("false");
      case 'n': return take("null");
      // Anything else lands here, the end of the text included, and fails for want of a digit.
      default: return number();
    }
  }

  bool digits() {
    const char* const start = at_;
    while (base::is_ascii_digit(peek())) ++at_;
    return at_ != start;
  }

  bool number() {
    take('-');
    // A leading zero stands alone: in `[01]` the number ends after `0`, and sequence() then
    // refuses the `1`, which is neither a comma nor the closing bracket.
    if (!take('0') && !digits()) return false;
    if (take('.') && !digits()) return false;
    if (!take('e') && !take('E')) return true;
    if (!take('+')) take('-');
    return digits();
  }

  bool string() {
    if (!take('"')) return false;
    while (true) {
      at_ += plain_prefix_length({at_, end_});
      // The plain run ends at a quote, a backslash, a control character or the end of the text.
      // The last two match neither test and fail the string.
      if (take('"')) return true;
      if (!take('\\') || !escaped_character()) return false;
    }
  }

  bool escaped_character() {
    // The end is tested before the byte is read, since a text may break off right after a
    // backslash.
    if (!take('u')) return at_ != end_ && std::string_view(R"("\/bfnrt)").contains(*at_++);
    // Four hex digits suffice; whether surrogates pair up is not checked.
    for (int digit = 0; digit < 4; ++digit, ++at_) {
      if (!std::isxdigit(static_cast<unsigned char>(peek()))) return false;
    }
    return true;
  }

  const char* at_;
  const char* end_;
  std::size_t depth_ = 0;
};

}  // namespace

std::optional<std::vector<RawMember>> raw_members(std::string_view text) {
  std::vector<RawMember> members;
  members.reserve(kTypicalItemCount);
  Scanner scanner(text);
  if (!scanner.object([&](const RawMember& member) { members.push_back(member); })) return std::nullopt;
  if (!scanner.is_finished()) return std::nullopt;
  return members;
}

std::optional<std::vector<std::string_view>> raw_elements(std::string_view text) {
  std::vector<std::string_view> elements;
  elements.reserve(kTypicalItemCount);
  Scanner scanner(text);
  if (!scanner.array([&](std::string_view element) { elements.push_back(element); })) return std::nullopt;
  if (!scanner.is_finished()) return std::nullopt;
  return elements;
}

std::string_view find_leading_raw(std::string_view text, std::string_view name) {
  // The scanner is a temporary, but the view it answers points into `text`.
  return Scanner(text).leading_member(name);
}

bool has_unique_names(std::span<const RawMember> members) {
  // Ordering by length first settles most comparisons without reading the names.
  std::vector<std::pair<std::size_t, std::string_view>> names;
  names.reserve(members.size());
  for (const RawMember& member : members) names.emplace_back(member.name.size(), member.name);
  // Sorting brings equal names side by side, so one pass over neighbours finds a repeat. The pairs
  // are a copy, which leaves the order of `members` alone.
  std::ranges::sort(names);
  return std::ranges::adjacent_find(names) == names.end();
}

std::string_view find_raw(std::span<const RawMember> members, std::string_view name) {
  const auto found = std::ranges::find(members, name, &RawMember::name);
  return found == members.end() ? std::string_view() : found->value;
}

std::optional<std::string_view> raw_string(std::string_view value) {
  if (!value.starts_with('"')) return std::nullopt;
  // Relies on the closing quote being there, as it is in a value the scanner passed: `"ab"` has
  // four bytes, and two are kept from position 1.
  return value.substr(1, value.size() - 2);
}

std::optional<std::uint64_t> raw_uint64(std::string_view value) {
  return base::parse_integer<std::uint64_t>(value);
}

std::string escape(std::string_view text) {
  // Kept in a local because raw_string() answers a view into it, which is copied before the local
  // goes.
  const std::string quoted = to_string(text);
  return std::string(*raw_string(quoted));
}

std::string unescape(std::string_view written) {
  if (!written.contains('\\')) return std::string(written);
  std::string quoted;
  // The quotes make the text a complete JSON string that the parser can decode.
  append_raw_string(quoted, written);
  const Value text = json_value_from_slice(quoted).value_or(Value());
  return std::string(View(text).string_or(written));
}

void begin_raw_element(std::string& text) {
  // A finished string ends with its quote, so a bracket inside one is not mistaken for an opening:
  // `[` stays as it is, and `["["` gains a comma.
  if (!text.ends_with('[') && !text.ends_with('{')) text += ',';
}

void begin_raw_member(std::string& text, std::string_view name) {
  begin_raw_element(text);
  append_raw_string(text, name);
  // The member's value must be appended next; a call to begin_raw_element() at this point would
  // put a comma after the colon.
  text += ':';
}

// Escapes nothing, so `written` must already be in escaped form.
void append_raw_string(std::string& text, std::string_view written) {
  text += '"';
  text += written;
  text += '"';
}

}  // namespace galvertine::json
