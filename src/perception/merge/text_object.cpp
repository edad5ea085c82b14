#include "perception/merge/text_object.h"

namespace galvertine::perception {

TextObject::TextObject(std::span<const json::RawMember> members) {
  members_.reserve(members.size());
  positions_.reserve(members.size());
  for (const auto& [name, value] : members) set(name, value);
}

TextObject TextObject::of(std::string_view text) {
  return TextObject(json::raw_members(text).value_or(std::vector<json::RawMember>()));
}

std::string_view TextObject::find(std::string_view name) const {
  const auto found = positions_.find(name);
  return found == positions_.end() ? std::string_view() : members_[found->second].value;
}

void TextObject::set(std::string_view name, std::string_view value) {
  const auto [entry, is_new] = positions_.try_emplace(name, members_.size());
  if (is_new) {
    members_.push_back({name, value});
  } else {
    members_[entry->second].value = value;
  }
}

void TextObject::write(json::Sink& sink) const {
  sink.append("{");
  std::string_view opening = "\"";
  for (const auto& [name, value] : members_) {
    sink.append(std::exchange(opening, ",\""));
    sink.append(name);
    sink.append("\":");
    sink.append(value);
  }
  sink.append("}");
}

std::string TextObject::text() const {
  std::string text;
  json::BufferSink sink(text);
  write(sink);
  return text;
}

}  // namespace galvertine::perception
