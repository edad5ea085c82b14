// JSON text taken apart and put together without being decoded, for documents too large to be worth a tree.
//
// Every result is a view into the text given. Names and strings stay as they were written, escapes included, so a lone
// surrogate is accepted and survives. Two of them are equal as texts when one writer wrote both.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace galvertine::json {

struct RawMember {
  std::string_view name;   // without its quotes
  std::string_view value;  // one JSON value, without white space around it
};

// Nothing unless `text` is exactly one well-formed object, or array, of bounded depth. Repeated names are kept.
std::optional<std::vector<RawMember>> raw_members(std::string_view text);
std::optional<std::vector<std::string_view>> raw_elements(std::string_view text);

bool has_unique_names(std::span<const RawMember> members);
// The value of the first member of that name. Empty when there is none, which no function here takes for a value.
std::string_view find_raw(std::span<const RawMember> members, std::string_view name);

// The value of the member `name` of the object that `text` begins with, when it comes before every member whose value
// is an array or an object: a look at the head of a text too large to be read for one member. Empty when it does not,
// and when the text goes wrong before it; what follows is not looked at.
std::string_view find_leading_raw(std::string_view text, std::string_view name);

// These take a value that was found by the functions above. A string comes without its quotes.
std::optional<std::string_view> raw_string(std::string_view value);
std::optional<std::uint64_t> raw_uint64(std::string_view value);

// Between a text and its written form without quotes. A lone surrogate reads as U+FFFD.
std::string escape(std::string_view text);
std::string unescape(std::string_view written);

// These append to an array or object that is open at the end of `text`: a comma if one is due, then for a member its
// name and colon.
void begin_raw_element(std::string& text);
void begin_raw_member(std::string& text, std::string_view name);

void append_raw_string(std::string& text, std::string_view written);

}  // namespace galvertine::json
