#include "stealth/child_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>

#include "base/file_descriptor.h"
#include "base/time.h"

extern char** environ;

namespace galvertine::stealth {
namespace {

// The real clock, whatever base::now() shows: a child process lives in real time.
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxOutputBytes = 1024 * 1024;
constexpr auto kExitPollInterval = 1ms;

#ifdef __APPLE__
// There is no pipe2(), but a child can be told to inherit nothing.
constexpr short kSpawnFlags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_CLOEXEC_DEFAULT;
int open_pipe(int* ends) {
  return ::pipe(ends);
}
#else
constexpr short kSpawnFlags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF;
int open_pipe(int* ends) {
  return ::pipe2(ends, O_CLOEXEC);
}
#endif

// The child leads a process group of its own.
std::optional<pid_t> spawn_writing_to(base::FileDescriptor output, std::vector<std::string>& command) {
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, output.get(), STDOUT_FILENO);
  ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  sigset_t ignored_by_runtime;
  sigemptyset(&ignored_by_runtime);
  sigaddset(&ignored_by_runtime, SIGPIPE);
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  ::posix_spawnattr_setsigdefault(&attributes, &ignored_by_runtime);
  ::posix_spawnattr_setflags(&attributes, kSpawnFlags);

  std::vector<char*> arguments;
  for (std::string& word : command) arguments.push_back(word.data());
  arguments.push_back(nullptr);

  pid_t child = 0;
  const int error = ::posix_spawn(&child, arguments[0], &actions, &attributes, arguments.data(), environ);
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? std::optional(child) : std::nullopt;
}

std::optional<std::string> read_to_end(int descriptor, Clock::time_point deadline) {
  std::string output;
  while (output.size() <= kMaxOutputBytes && Clock::now() < deadline) {
    pollfd readable{.fd = descriptor, .events = POLLIN};
    const auto remaining = base::to_millis(base::remaining_until(deadline, Clock::now()));
    if (::poll(&readable, 1, static_cast<int>(remaining) + 1) <= 0) continue;

    std::array<char, 4096> chunk;
    const auto count = base::read_some(descriptor, chunk);
    if (!count) break;
    if (*count == 0) return output;
    output.append(chunk.data(), *count);
  }
  return std::nullopt;
}

// Whether the child has exited with success by the deadline. Either way it is gone afterwards.
bool reap(pid_t child, Clock::time_point deadline) {
  int status = 0;
  while (Clock::now() < deadline) {
    if (::waitpid(child, &status, WNOHANG) != 0) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::this_thread::sleep_for(kExitPollInterval);
  }
  ::kill(-child, SIGKILL);
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return false;
}

}  // namespace

std::optional<std::string> run_child_command(std::vector<std::string> command, std::chrono::milliseconds time_limit) {
  std::array<int, 2> ends;
  if (open_pipe(ends.data()) != 0) return std::nullopt;
  const base::FileDescriptor reading_end(ends[0]);
  const auto child = spawn_writing_to(base::FileDescriptor(ends[1]), command);
  if (!child) return std::nullopt;

  const auto deadline = Clock::now() + time_limit;
  auto output = read_to_end(reading_end.get(), deadline);
  if (!reap(*child, output ? deadline : Clock::now())) return std::nullopt;
  return output;
}

}  // namespace galvertine::stealth
