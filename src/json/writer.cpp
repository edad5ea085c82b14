/*
 * Turns values into compact JSON text, gathered in a fixed buffer that flush() passes to the sink.
 * A single flag, needs_comma_, places the commas: begin_value() consults and sets it, while key()
 * and open() clear it. If the sink is a CountingSink, dynamic values and base64 are measured
 * rather than written. The size functions therefore have to agree byte for byte with the writing
 * ones, and a change to one side needs the same change on the other.
 */
#include "json/writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "json/plain_text.h"

namespace galvertine::json {
namespace {

// Room for any integer, and for any double in the notation chosen for it.
using NumberBuffer = std::array<char, 32>;

// Doubles outside this range are written with an exponent.
constexpr double kSmallestPlainDouble = 1e-5;
// The limit itself is excluded, so 1e16 gets an exponent. Together the two bounds keep plain
// notation short: a negative number just above 1e-5 with 17 significant digits takes 24
// characters.
constexpr double kPlainDoubleLimit = 1e16;

template <class... Arguments>
std::string_view format_number(NumberBuffer& buffer, Arguments... arguments) {
  // The error code of to_chars is not looked at, so the buffer must have room for whatever is
  // formatted. The result views the buffer and is overwritten by its next use.
  return {buffer.data(), std::to_chars(buffer.data(), buffer.data() + buffer.size(), arguments...).ptr};
}

std::string escape_of(char byte) {
  constexpr std::string_view kHexDigits = "0123456789abcdef";
  switch (byte) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    // The halves of the byte give the last two digits: 0x1f ends in "1f".
    default: return {'\\', 'u', '0', '0', kHexDigits[(byte >> 4) & 0xF], kHexDigits[byte & 0xF]};
  }
}

// The whole text of a double, in `buffer` unless it is "null".
std::string_view double_text(NumberBuffer& buffer, double number) {
  const double magnitude = std::abs(number);
  // JSON has no notation for infinities and NaN.
  if (!std::isfinite(number)) return "null";
  if (magnitude == 0 || (magnitude >= kSmallestPlainDouble && magnitude < kPlainDoubleLimit)) {
    std::size_t length = format_number(buffer, number, std::chars_format::fixed).size();
    // Keeps a whole double distinct from an integer: 5 becomes "5.0", and negative zero "-0.0".
    if (!std::string_view(buffer.data(), length).contains('.'))
      length += std::string_view(".0").copy(&buffer[length], 2);
    return {buffer.data(), length};
  }
  // The library pads the exponent ("1e+16", "1e-07"); the shortest form does not.
  const std::string_view text = format_number(buffer, number, std::chars_format::scientific);
  const std::size_t sign = text.find('e') + 1;
  // Finds a digit in any case, since the exponent can't be zero here: numbers from 1e-5 up to 1e16
  // were handled above.
  const std::size_t digits = text.find_first_not_of('0', sign + 1);
  // A minus is kept and a plus is overwritten. For "1e+16", `sign` is 2, `digits` 3 and `kept` 2,
  // giving "1e16". For "1e-07" they are 2, 4 and 3, giving "1e-7".
  const std::size_t kept = text[sign] == '-' ? sign + 1 : sign;
  // Moves the digits left, over the ones dropped.
  const auto end = std::copy(buffer.begin() + digits, buffer.begin() + text.size(), buffer.begin() + kept);
  return {buffer.begin(), end};
}

std::uint64_t string_size(std::string_view text) {
  // Starts with the text and its two quotes. An escaped byte is already counted once, so the loop
  // adds only the rest of its escape: a"b gives 3 + 2 + 1 = 6.
  std::uint64_t size = text.size() + 2;
  for (std::size_t plain = plain_prefix_length(text); plain < text.size(); plain = plain_prefix_length(text)) {
    size += escape_of(text[plain]).size() - 1;
    text.remove_prefix(plain + 1);
  }
  return size;
}

std::uint64_t separators(std::size_t count) {
  // The test for zero keeps the unsigned subtraction from wrapping.
  return count == 0 ? 0 : count - 1;
}

std::uint64_t dynamic_size(const Object& object);

// The length of what `Writer::write_dynamic` writes, found without writing it.
std::uint64_t dynamic_size(const Value& item) {
  NumberBuffer buffer;
  switch (item.kind()) {
    case boost::json::kind::null: return 4;
    case boost::json::kind::bool_: return item.get_bool() ? 4 : 5;
    case boost::json::kind::int64: return format_number(buffer, item.get_int64()).size();
    case boost::json::kind::uint64: return format_number(buffer, item.get_uint64()).size();
    case boost::json::kind::double_: return double_text(buffer, item.get_double()).size();
    case boost::json::kind::string: return string_size(item.get_string());
    case boost::json::kind::array: {
      std::uint64_t size = 2 + separators(item.get_array().size());
      for (const Value& element : item.get_array()) size += dynamic_size(element);
      return size;
    }
    case boost::json::kind::object: return dynamic_size(item.get_object());
  }
  std::unreachable();
}

std::uint64_t dynamic_size(const Object& object) {
  std::uint64_t size = 2 + separators(object.size());
  // The 1 is the colon: {"a":1} comes to 2 + 0 + 3 + 1 + 1 = 7.
  for (const Member& entry : object) size += string_size(entry.key()) + 1 + dynamic_size(entry.value());
  return size;
}

}  // namespace

// The cast gives null for other sinks, so counter_ also serves as the test for counting mode.
Writer::Writer(Sink& sink) : sink_(sink), counter_(dynamic_cast<CountingSink*>(&sink)) {}

void Writer::flush() {
  if (buffered_ > 0) sink_.append({buffer_.data(), buffered_});
  buffered_ = 0;
}

Writer& Writer::key(std::string_view name) {
  // A key takes the comma due before it, as a value would. Clearing the flag afterwards keeps the
  // member's value from putting another one behind the colon.
  write_string(name);
  put(':');
  needs_comma_ = false;
  return *this;
}

// `json_text` must be one complete JSON value, as it goes out unescaped and unchecked.
Writer& Writer::raw(std::string_view json_text) {
  begin_value();
  put(json_text);
  return *this;
}

Writer& Writer::open(char bracket) {
  begin_value();
  put(bracket);
  needs_comma_ = false;
  return *this;
}

Writer& Writer::close(char bracket) {
  put(bracket);
  // A closed container is itself an element of whatever surrounds it, so one flag does for all
  // depths: in [[1],2] the inner bracket makes the comma before 2 due.
  needs_comma_ = true;
  return *this;
}

Writer& Writer::base64(std::string_view bytes, base::Base64 variant) {
  if (counter_) {
    count_dynamic(base::base64_encoded_size(bytes.size(), variant) + 2);
    return *this;
  }
  // Whole groups of three bytes encode alone as they do among others: only the last piece can be padded.
  constexpr std::size_t kPieceBytes = kBufferBytes / 4 * 3;
  begin_value();
  put('"');
  // A full piece is a multiple of three bytes and encodes to at most kBufferBytes characters, so
  // the encoded text is never held whole. Empty input skips the loop and leaves just the quotes.
  for (std::size_t from = 0; from < bytes.size(); from += kPieceBytes) {
    put(base::base64_encode(bytes.substr(from, kPieceBytes), variant));
  }
  put('"');
  return *this;
}

void Writer::write_signed(std::int64_t number) {
  NumberBuffer buffer;
  raw(format_number(buffer, number));
}

void Writer::write_unsigned(std::uint64_t number) {
  NumberBuffer buffer;
  raw(format_number(buffer, number));
}

void Writer::write_double(double number) {
  NumberBuffer buffer;
  raw(double_text(buffer, number));
}

void Writer::write_string(std::string_view text) {
  begin_value();
  put('"');
  for (std::size_t plain = plain_prefix_length(text); plain < text.size(); plain = plain_prefix_length(text)) {
    put(text.substr(0, plain));
    put(escape_of(text[plain]));
    // Drops the plain run together with the byte just escaped, so the search resumes behind it.
    text.remove_prefix(plain + 1);
  }
  put(text);
  put('"');
}

void Writer::write_dynamic(const Value& item) {
  if (counter_) {
    count_dynamic(dynamic_size(item));
    return;
  }
  switch (item.kind()) {
    case boost::json::kind::null: value(nullptr); break;
    case boost::json::kind::bool_: value(item.get_bool()); break;
    case boost::json::kind::int64: value(item.get_int64()); break;
    case boost::json::kind::uint64: value(item.get_uint64()); break;
    case boost::json::kind::double_: value(item.get_double()); break;
    case boost::json::kind::string: value(item.get_string()); break;
    case boost::json::kind::array: value(item.get_array()); break;
    case boost::json::kind::object: value(item.get_object()); break;
  }
}

void Writer::write_dynamic(const Object& object) {
  if (counter_) {
    count_dynamic(dynamic_size(object));
    return;
  }
  begin_object();
  // Sorting makes the text independent of the order in which the members were inserted.
  for (const Member* entry : sorted_members(object)) member(entry->key(), entry->value());
  end_object();
}

// A count does not depend on the order of an object's members, and a page's values are large: the counter is told
// their length at once.
void Writer::count_dynamic(std::uint64_t bytes) {
  // A comma may be due before the measured value as well. Flushing then brings the count up to
  // date with the text buffered so far.
  begin_value();
  flush();
  counter_->add(bytes);
}

void Writer::begin_value() {
  if (needs_comma_) put(',');
  needs_comma_ = true;
}

void Writer::put(char byte) {
  if (buffered_ == buffer_.size()) flush();
  buffer_[buffered_++] = byte;
}

void Writer::put(std::string_view bytes) {
  // Bytes longer than the whole buffer also exceed its free room, so they flush it first. Sending
  // them straight to the sink thus keeps the output in order.
  if (bytes.size() > buffer_.size() - buffered_) flush();
  if (bytes.size() > buffer_.size()) {
    sink_.append(bytes);
  } else {
    buffered_ += bytes.copy(buffer_.data() + buffered_, bytes.size());
  }
}

}  // namespace galvertine::json
