#include "logging/files/platform.h"

#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace galvertine::logging {

void rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef __APPLE__
  const int status = ::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL);
#else
  const int status = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
#endif
  // Some network file systems lack the exclusive rename. A new link does not replace anything either.
  if (status != 0 && errno != EEXIST && ::link(from.c_str(), to.c_str()) == 0) ::unlink(from.c_str());
}

void name_this_thread(std::string_view name) {
#ifdef __APPLE__
  ::pthread_setname_np(std::string(name).c_str());
#else
  constexpr std::size_t kMaxNameBytes = 15;
  ::pthread_setname_np(::pthread_self(), std::string(name.substr(0, kMaxNameBytes)).c_str());
#endif
}

}  // namespace galvertine::logging
