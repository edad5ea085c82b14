// A deliberately narrow reading of a "style" attribute: what it does not understand, it refuses.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace galvertine::page_settle {

struct StyleDeclaration {
  std::string name;  // in lower case
  std::string_view value;
};

// Refuses a style that refers to a resource, holds a brace, or has a piece that is not "name: value".
std::optional<std::vector<StyleDeclaration>> parse_inline_style(std::string_view style);

bool refers_to_resource(std::string_view style);

// The properties that can move an element without moving anything else.
constexpr bool is_motion_property(std::string_view name) {
  return name == "opacity" || name == "filter" || name == "transform";
}

}  // namespace galvertine::page_settle
