/*
 * Splits a style attribute into declarations, or gives nothing at all if one piece cannot be read.
 */
#include "page_settle/digest/inline_style.h"

#include "base/text.h"

namespace galvertine::page_settle {

std::optional<std::vector<StyleDeclaration>> parse_inline_style(std::string_view style) {
  // Tested before the split, since a semicolon inside "url(...)" would cut a value in two.
  if (refers_to_resource(style) || style.find_first_of("{}") != std::string_view::npos) return std::nullopt;
  std::vector<StyleDeclaration> declarations;
  for (const std::string_view piece : base::split(style, ";")) {
    if (base::is_blank(piece)) continue;
    // The first colon ends the name, so "a: b:c" has the value "b:c", a view into style.
    const std::size_t colon = piece.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view name = base::trim(piece.substr(0, colon));
    const std::string_view value = base::trim(piece.substr(colon + 1));
    if (name.empty() || value.empty()) return std::nullopt;
    declarations.push_back({base::to_ascii_lower(name), value});
  }
  return declarations;
}

bool refers_to_resource(std::string_view style) {
  return base::to_ascii_lower(style).contains("url(");
}

}  // namespace galvertine::page_settle
