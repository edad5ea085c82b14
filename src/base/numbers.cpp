#include "base/numbers.h"

#include <array>

namespace galvertine::base {

std::optional<double> parse_double(std::string_view text) {
  if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
  double value;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string format_decimal(double value) {
  if (std::isnan(value)) return "NaN";
  std::array<char, 330> digits;  // The longest form is that of the smallest negative subnormal.
  const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
  return {digits.data(), written.ptr};
}

}  // namespace galvertine::base
