// A JSON object that can be changed while its members stay undecoded text.
#pragma once

#include <cstddef>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "base/string_map.h"
#include "json/raw.h"
#include "json/sink.h"

namespace galvertine::perception {

// Keeps texts in place for the views that name them.
class TextStore {
 public:
  std::string_view keep(std::string text) { return texts_.emplace_back(std::move(text)); }

 private:
  std::deque<std::string> texts_;
};

// Owns none of its text. Members keep their order.
class TextObject {
 public:
  explicit TextObject(std::span<const json::RawMember> members);
  // Empty unless `text` is an object.
  static TextObject of(std::string_view text);

  // Empty when there is no such member.
  std::string_view find(std::string_view name) const;
  bool contains(std::string_view name) const { return positions_.contains(name); }
  void set(std::string_view name, std::string_view value);

  std::span<const json::RawMember> members() const { return members_; }
  void write(json::Sink& sink) const;
  std::string text() const;

 private:
  std::vector<json::RawMember> members_;
  boost::unordered_flat_map<std::string_view, std::size_t, base::StringHash> positions_;
};

}  // namespace galvertine::perception
