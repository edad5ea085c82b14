#include "action_observation/dom/page_text.h"

#include <algorithm>
#include <utility>

#include "base/text.h"

namespace galvertine::action_observation {
namespace {

constexpr std::size_t kMaxHtmlTextScalars = 160;
constexpr std::size_t kEnd = std::string_view::npos;

// In the order of replacement.
constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
    {"&nbsp;", " "}, {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#039;", "'"}, {"&#39;", "'"},
};

// The position of the ">" that ends the tag at `start`, or the whole element when it is a script or a style. One inside
// an attribute's value does not count: what follows it could be the rest of a password.
std::size_t end_of_markup(std::string_view lower_html, std::size_t start) {
  const std::string_view rest = lower_html.substr(start);
  if (rest.starts_with("<script")) start = lower_html.find("</script", start);
  if (rest.starts_with("<style")) start = lower_html.find("</style", start);
  for (std::size_t at = start; at < lower_html.size(); ++at) {
    if (lower_html[at] == '>') return at;
    if (lower_html.substr(at).starts_with("=\"")) at = lower_html.find('"', at + 2);
    if (at == kEnd) break;
  }
  return kEnd;
}

std::string without_markup(std::string_view html) {
  const std::string lower_html = base::to_ascii_lower(html);
  std::string text;
  for (std::size_t at = 0; at < html.size(); ++at) {
    if (html[at] == '<') {
      text += ' ';
      at = end_of_markup(lower_html, at);
      if (at == kEnd) break;
    } else if (html[at] != '>') {
      text += html[at];
    }
  }
  return text;
}

}  // namespace

bool is_sensitive_type(std::optional<std::string_view> type) {
  return type &&
         (base::equals_ignoring_ascii_case(*type, "password") || base::equals_ignoring_ascii_case(*type, "hidden"));
}

bool asks_for_secret(std::optional<std::string_view> autocomplete) {
  if (!autocomplete) return false;
  return std::ranges::any_of(base::split_whitespace(*autocomplete), [](std::string_view token) {
    return base::equals_ignoring_ascii_case(token, "current-password") ||
           base::equals_ignoring_ascii_case(token, "new-password") ||
           base::equals_ignoring_ascii_case(token, "one-time-code");
  });
}

bool masks_characters(std::optional<std::string_view> text_security) {
  return text_security && !text_security->empty() && *text_security != "none";
}

bool holds_code(std::string_view tag) {
  return base::equals_ignoring_ascii_case(tag, "script") || base::equals_ignoring_ascii_case(tag, "style");
}

std::optional<std::string> cut(std::optional<std::string_view> text, std::size_t max_units) {
  if (!text) return std::nullopt;
  return std::string(base::cut_utf16(*text, max_units));
}

void TextCollector::add(std::string_view piece) {
  bool starts_word = true;
  while (!piece.empty() && !is_full()) {
    const char32_t scalar = base::take_scalar(piece);
    if (base::is_whitespace(scalar)) {
      starts_word = true;
      continue;
    }
    if (std::exchange(starts_word, false) && !text_.empty()) {
      text_ += ' ';
      ++units_;
    }
    base::append_scalar(text_, scalar);
    units_ += scalar > 0xFFFF ? 2 : 1;
  }
}

std::optional<std::string> TextCollector::text() const {
  return text_.empty() ? std::nullopt : cut(text_, kMaxTextUnits);
}

std::optional<std::string> normalize_text(std::string_view text) {
  TextCollector collector;
  collector.add(text);
  return collector.text();
}

std::optional<std::string> html_to_text(std::string_view html) {
  std::string text = without_markup(html);
  for (const auto& [entity, character] : kEntities) text = base::replace_all(text, entity, character);
  text = base::collapse_whitespace(text);
  if (text.empty()) return std::nullopt;
  return std::string(base::cut_scalars(text, kMaxHtmlTextScalars));
}

}  // namespace galvertine::action_observation
