// What the tables of page activity have in common: their cap, and forgetting what one CDP session put into them.
#pragma once

#include <cstddef>
#include <string_view>

namespace galvertine::page_settle {

// No table that grows with what a page does holds more than this.
inline constexpr std::size_t kMaxTableEntries = 4096;

// A set of sessions. The key of a child session continues its parent's with "/".
class SessionScope {
 public:
  static SessionScope only(std::string_view session) { return {session, false}; }
  static SessionScope with_children(std::string_view session) { return {session, true}; }

  bool contains(std::string_view session) const {
    if (!session.starts_with(root_)) return false;
    return session.size() == root_.size() || (has_children_ && session[root_.size()] == '/');
  }

  // Erases from a map or set whose keys have a member `session`, and answers how many entries went.
  template <class Table>
  std::size_t erase_from(Table& table) const {
    return std::erase_if(table, [this](const auto& entry) {
      if constexpr (requires { entry.session; }) {
        return contains(entry.session);
      } else {
        return contains(entry.first.session);
      }
    });
  }

 private:
  SessionScope(std::string_view root, bool has_children) : root_(root), has_children_(has_children) {}

  std::string_view root_;
  bool has_children_;
};

}  // namespace galvertine::page_settle
