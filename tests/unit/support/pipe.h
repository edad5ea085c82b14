// A pipe whose ends are not inherited by child processes.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

#include "base/file_descriptor.h"

namespace galvertine::testing {

struct Pipe {
  Pipe() {
    int ends[2];
    if (::pipe(ends) != 0) throw std::system_error(base::last_os_error());
    for (const int end : ends) ::fcntl(end, F_SETFD, FD_CLOEXEC);
    reading = base::FileDescriptor(ends[0]);
    writing = base::FileDescriptor(ends[1]);
  }

  base::FileDescriptor reading;
  base::FileDescriptor writing;
};

}  // namespace galvertine::testing
