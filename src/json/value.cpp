#include "json/value.h"

#include <algorithm>
#include <utility>

namespace galvertine::json {

SortedMembers sorted_members(const Object& object) {
  SortedMembers members;
  members.reserve(object.size());
  for (const Member& member : object) members.push_back(&member);
  std::ranges::sort(members, {}, [](const Member* member) { return std::string_view(member->key()); });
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
