#include "logging/files/file_names.h"

#include <unistd.h>

#include <algorithm>

#include <fmt/format.h>

#include "base/numbers.h"
#include "base/text.h"

namespace galvertine::logging {
namespace {

constexpr std::string_view kDateShape = "0000-00-00";
constexpr std::size_t kOperationIdRandomDigits = 8;

bool is_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, base::is_ascii_digit);
}

bool is_date(std::string_view text) {
  return std::ranges::equal(text, kDateShape,
                            [](char c, char shape) { return shape == '-' ? c == '-' : base::is_ascii_digit(c); });
}

// What stands between the prefix and the suffix. Empty without them, which no name allows.
std::string_view between(std::string_view text, std::string_view prefix, std::string_view suffix) {
  if (!text.starts_with(prefix)) return {};
  text.remove_prefix(prefix.size());
  if (!text.ends_with(suffix)) return {};
  text.remove_suffix(suffix.size());
  return text;
}

// Both halves are empty without the separator.
std::pair<std::string_view, std::string_view> split_at_last(std::string_view text, char separator) {
  const std::size_t position = text.rfind(separator);
  if (position == std::string_view::npos) return {};
  return {text.substr(0, position), text.substr(position + 1)};
}

std::optional<UnixMillis> parse_millis(std::string_view text) {
  const auto millis = base::parse_integer<std::uint64_t>(text);
  return millis ? std::optional(UnixMillis(*millis)) : std::nullopt;
}

std::optional<UnixMillis> iteration_stamp_time(std::string_view stamp) {
  const auto [iteration, millis] = split_at_last(stamp, '-');
  return is_digits(iteration) ? parse_millis(millis) : std::nullopt;
}

}  // namespace

std::string utc_date_stamp(base::WallTime time) {
  return base::format_rfc3339(time, 0).substr(0, kDateShape.size());
}

std::string archive_name(std::string_view date) {
  return fmt::format("galvertine-{}.log", date);
}

bool is_archive_name(std::string_view name) {
  return is_date(between(name, "galvertine-", ".log"));
}

std::string debug_log_name(std::string_view date) {
  return fmt::format("debug-{}-{}.jsonl", date, ::getpid());
}

std::optional<std::string_view> debug_log_date(std::string_view name) {
  const auto [date, pid] = split_at_last(between(name, "debug-", ".jsonl"), '-');
  return is_date(date) && is_digits(pid) ? std::optional(date) : std::nullopt;
}

std::optional<UnixMillis> operation_id_time(std::string_view text) {
  const auto [millis, random] = split_at_last(between(text, "op_", ""), '_');
  const bool is_hex = random.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
  return is_digits(millis) && is_hex && random.size() == kOperationIdRandomDigits ? parse_millis(millis) : std::nullopt;
}

std::optional<UnixMillis> screenshot_time(std::string_view name) {
  return iteration_stamp_time(between(name, "iter-", ".jpg"));
}

std::optional<UnixMillis> pending_screenshot_time(std::string_view name) {
  const auto [stamp, sequence] = split_at_last(between(name, ".pending-", ".tmp"), '-');
  return is_digits(sequence) ? iteration_stamp_time(stamp) : std::nullopt;
}

}  // namespace galvertine::logging
