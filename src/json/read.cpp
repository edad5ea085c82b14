/*
 * Words the failures of typed reading and does the width-checked number reads that the templates
 * in the header call. The integer readers compare the number with a limit worked out from the bit
 * width, and leave it to integer_failure() to tell a wrong type from a number out of range.
 */
#include "json/read.h"

#include <fmt/format.h>

#include "json/view.h"
#include "json/writer.h"

namespace galvertine::json {
namespace {

// Whatever is neither matched above the last return nor a boolean or a double is called an
// integer, so a further kind of value would need its own test.
std::string describe(const Value& value) {
  if (value.is_null()) return "null";
  if (value.is_array()) return "sequence";
  if (value.is_object()) return "map";
  if (value.is_string()) return "string " + to_string(value);
  return fmt::format("{} `{}`",
                     value.is_bool()     ? "boolean"
                     : value.is_double() ? "floating point"
                                         : "integer",
                     to_string(value));
}

std::string integer_failure(const Value& found, char signedness, int bits) {
  const std::string expected = fmt::format("{}{}", signedness, bits);
  // An integer that does not fit is a bad value, anything else a bad type: for `u8`, 300 gives
  // "invalid value: integer `300`, expected u8", and null gives "invalid type: null, expected u8".
  return found.is_int64() || found.is_uint64() ? invalid_value(found, expected) : invalid_type(found, expected);
}

}  // namespace

std::string invalid_type(const Value& found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(found), expected);
}

std::string invalid_value(const Value& found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe(found), expected);
}

std::string invalid_length(std::size_t found, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", found, expected);
}

std::string missing_field(std::string_view name) {
  return fmt::format("missing field `{}`", name);
}

std::string duplicate_field(std::string_view name) {
  return fmt::format("duplicate field `{}`", name);
}

namespace detail {

ReadResult<std::uint64_t> read_unsigned(const Value& value, int bits) {
  // `bits` must be from 1 to 64, as a shift by 64 is undefined. For 8 bits the shift is 56 and
  // leaves 255, so the caller's cast to the narrow type loses nothing.
  const std::uint64_t largest = std::numeric_limits<std::uint64_t>::max() >> (64 - bits);
  const auto number = View(value).uint64();
  if (!number || *number > largest) return fail(integer_failure(value, 'u', bits));
  return *number;
}

ReadResult<std::int64_t> read_signed(const Value& value, int bits) {
  // `bits` counts the sign bit: 8 gives 127 here, and the lower bound below becomes -128. For 64
  // bits that bound is the smallest int64, reached without overflow.
  const std::int64_t largest = std::numeric_limits<std::int64_t>::max() >> (64 - bits);
  const auto number = View(value).int64();
  if (!number || *number > largest || *number < -largest - 1) return fail(integer_failure(value, 'i', bits));
  return *number;
}

ReadResult<double> read_double(const Value& value) {
  const auto number = View(value).number();
  if (!number) return fail(invalid_type(value, "f64"));
  return *number;
}

std::string array_of_length(std::size_t length) {
  return fmt::format("an array of length {}", length);
}

std::string count_of_elements(std::size_t count) {
  return fmt::format("{} element{}", count, count == 1 ? "" : "s");
}

}  // namespace detail
}  // namespace galvertine::json
