#include "json/value.h"

#include <algorithm>
#include <utility>

namespace galvertine::json {
namespace {

// Byte order, as `std::string_view` has it. Keys mostly differ in their first byte, which spares a call to `memcmp`.
bool key_less(const Member* left, const Member* right) {
  const std::string_view left_key = left->key();
  const std::string_view right_key = right->key();
  if (!left_key.empty() && !right_key.empty() && left_key[0] != right_key[0]) {
    return static_cast<unsigned char>(left_key[0]) < static_cast<unsigned char>(right_key[0]);
  }
  return left_key < right_key;
}

}  // namespace

SortedMembers sorted_members(const Object& object) {
  SortedMembers members;
  members.reserve(object.size());
  for (const Member& member : object) members.push_back(&member);
  std::ranges::sort(members, key_less);
  return members;
}

Value take(Object& object, std::string_view key) {
  Value* member = object.if_contains(key);
  return member ? std::exchange(*member, nullptr) : Value();
}

Value take(Value& object, std::string_view key) {
  return object.is_object() ? take(object.get_object(), key) : Value();
}

}  // namespace galvertine::json
