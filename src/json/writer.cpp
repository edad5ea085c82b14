#include "json/writer.h"

#include <charconv>
#include <cmath>

#include "json/plain_text.h"

namespace galvertine::json {
namespace {

// Room for any integer, and for any double in the notation chosen for it.
using NumberBuffer = std::array<char, 32>;

// Doubles outside this range are written with an exponent.
constexpr double kSmallestPlainDouble = 1e-5;
constexpr double kPlainDoubleLimit = 1e16;

template <class... Arguments>
std::string_view format_number(NumberBuffer& buffer, Arguments... arguments) {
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
    default: return {'\\', 'u', '0', '0', kHexDigits[(byte >> 4) & 0xF], kHexDigits[byte & 0xF]};
  }
}

}  // namespace

void Writer::flush() {
  if (buffered_ > 0) sink_.append({buffer_.data(), buffered_});
  buffered_ = 0;
}

Writer& Writer::key(std::string_view name) {
  write_string(name);
  put(':');
  needs_comma_ = false;
  return *this;
}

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
  needs_comma_ = true;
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
  const double magnitude = std::abs(number);
  if (!std::isfinite(number)) {
    raw("null");
  } else if (magnitude == 0 || (magnitude >= kSmallestPlainDouble && magnitude < kPlainDoubleLimit)) {
    const std::string_view text = format_number(buffer, number, std::chars_format::fixed);
    raw(text);
    if (!text.contains('.')) put(".0");
  } else {
    // The library pads the exponent ("1e+16", "1e-07"); the shortest form does not.
    const std::string_view text = format_number(buffer, number, std::chars_format::scientific);
    const std::size_t sign = text.find('e') + 1;
    raw(text.substr(0, text[sign] == '-' ? sign + 1 : sign));
    put(text.substr(text.find_first_not_of('0', sign + 1)));
  }
}

void Writer::write_string(std::string_view text) {
  begin_value();
  put('"');
  for (std::size_t plain = plain_prefix_length(text); plain < text.size(); plain = plain_prefix_length(text)) {
    put(text.substr(0, plain));
    put(escape_of(text[plain]));
    text.remove_prefix(plain + 1);
  }
  put(text);
  put('"');
}

void Writer::write_dynamic(const Value& item) {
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
  begin_object();
  if (order_ == MemberOrder::AsStored) {
    for (const Member& entry : object) member(entry.key(), entry.value());
  } else {
    for (const Member* entry : sorted_members(object)) member(entry->key(), entry->value());
  }
  end_object();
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
  if (bytes.size() > buffer_.size() - buffered_) flush();
  if (bytes.size() > buffer_.size()) {
    sink_.append(bytes);
  } else {
    buffered_ += bytes.copy(buffer_.data() + buffered_, bytes.size());
  }
}

}  // namespace galvertine::json
