// How much of a page's texts and attributes an observation keeps. Limits count UTF-16 code units.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace galvertine::action_observation {

inline constexpr std::size_t kMaxTagUnits = 40;
inline constexpr std::size_t kMaxRoleUnits = 80;
inline constexpr std::size_t kMaxTextUnits = 160;
inline constexpr std::size_t kMaxAttributeNameUnits = 120;
inline constexpr std::size_t kMaxAttributeValueUnits = 320;

// The attributes that describe a node, and that are compared between captures.
inline constexpr auto kObservedAttributes = std::to_array<std::string_view>({
    "id",
    "class",
    "style",
    "role",
    "aria-live",
    "name",
    "type",
    "placeholder",
    "title",
    "for",
    "form",
    "list",
    "open",
    "hidden",
    "disabled",
    "checked",
    "selected",
    "tabindex",
    "contenteditable",
    "aria-label",
    "aria-labelledby",
    "aria-describedby",
    "aria-controls",
    "aria-owns",
    "aria-activedescendant",
    "aria-expanded",
    "aria-checked",
    "aria-selected",
    "aria-pressed",
    "aria-current",
    "aria-hidden",
    "aria-disabled",
});

// Whether an input of this "type" holds a value of which only the length may be kept.
bool is_sensitive_type(std::optional<std::string_view> type);

// Whether a field of this "autocomplete" asks the browser for a password or a one-time code, which makes its value as
// secret as a password's.
bool asks_for_secret(std::optional<std::string_view> autocomplete);

// Whether a "-webkit-text-security" of this value draws the characters as dots, discs or squares.
bool masks_characters(std::optional<std::string_view> text_security);

// Whether the text inside an element of this name is code, and so no part of the page's text.
bool holds_code(std::string_view tag);

std::optional<std::string> cut(std::optional<std::string_view> text, std::size_t max_units);

// Joins pieces of text with single spaces, up to kMaxTextUnits. It reads no further than it keeps.
class TextCollector {
 public:
  void add(std::string_view piece);
  bool is_full() const { return units_ >= kMaxTextUnits; }
  // Nothing when there was only white space.
  std::optional<std::string> text() const;

 private:
  std::string text_;
  std::size_t units_ = 0;
};

// The text as a TextCollector keeps it.
std::optional<std::string> normalize_text(std::string_view text);

// The first 160 characters of a fragment's text, without tags, scripts and styles.
std::optional<std::string> html_to_text(std::string_view html);

}  // namespace galvertine::action_observation
