#include "runtime/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <memory>

#include <fmt/format.h>

#include "async/loop.h"
#include "base/file_descriptor.h"
#include "base/memory.h"
#include "logging/log.h"
#include "logging/startup.h"
#include "protocol/wire/transport.h"
#include "runtime/identity.h"
#include "runtime/requests/request_loop.h"
#include "runtime/runtime_state.h"

namespace galvertine::runtime {
namespace {

// Otherwise the first file to be opened would become a standard stream.
void open_closed_standard_descriptors() {
  for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(descriptor, F_GETFD) < 0) ::open("/dev/null", O_RDWR);
  }
}

// Moves a standard stream to a private descriptor and leaves /dev/null in its place, so that neither a library nor a
// child process can take bytes from the connection or add any to it.
base::FileDescriptor claim_stream(int descriptor) {
  base::FileDescriptor claimed(::fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
  const base::FileDescriptor null(::open("/dev/null", O_RDWR));
  ::dup2(null.get(), descriptor);
  return claimed;
}

void start_logging() {
  const logging::LogConfig config = logging::read_log_config();
  logging::start_logging(config);
  logging::info(kLogTarget, "runtime start",
                {{"version", kRuntimeVersion}, {"pid", ::getpid()}, {"level", display_name(config.level)}});
}

// Both ways out skip every destructor: no thread, pool job or background task is worth waiting for.

[[noreturn]] void exit_in_order() {
  logging::info(kLogTarget, "runtime shutdown");
  std::_Exit(EXIT_SUCCESS);
}

[[noreturn]] void exit_on_failed_task(const std::exception& failure) {
  const std::string text = fmt::format("runtime request task failed: {}", failure.what());
  logging::error(kLogTarget, "runtime fatal", {{"error", text}});
  (void)base::write_all(STDERR_FILENO, fmt::format("[galvertine:error] {}\n", text));
  std::_Exit(EXIT_FAILURE);
}

}  // namespace

void runtime_main() {
  base::configure_allocator();
  open_closed_standard_descriptors();
  std::signal(SIGPIPE, SIG_IGN);
  start_logging();

  async::EventLoop loop;
  RuntimeState state(std::make_shared<protocol::RpcPeer>(protocol::write_frames_to(claim_stream(STDOUT_FILENO))));
  try {
    loop.run(
        serve_connection(state, protocol::read_messages_from(claim_stream(STDIN_FILENO), state.peer->answer_forms())));
  } catch (const std::exception& failure) {
    exit_on_failed_task(failure);
  }
  exit_in_order();
}

}  // namespace galvertine::runtime
