#include "runtime/session.h"

#include <utility>

#include "base/ids.h"

namespace galvertine::runtime {

std::string SessionTable::add(std::shared_ptr<Session> session) {
  std::string id = base::random_uuid();
  sessions_.insert_or_assign(id, std::move(session));
  return id;
}

RuntimeResult<std::shared_ptr<Session>> SessionTable::get_session(std::string_view id) const {
  const auto entry = sessions_.find(id);
  if (entry == sessions_.end()) return fail(RuntimeError::unknown_session(id));
  return entry->second;
}

std::shared_ptr<Session> SessionTable::take(std::string_view id) {
  const auto entry = sessions_.find(id);
  return entry != sessions_.end() ? std::move(sessions_.extract(entry).mapped()) : nullptr;
}

std::vector<std::shared_ptr<Session>> SessionTable::take_all() {
  std::vector<std::shared_ptr<Session>> all;
  for (auto& [id, session] : std::exchange(sessions_, {})) all.push_back(std::move(session));
  return all;
}

}  // namespace galvertine::runtime
