// How soon a new runtime answers "runtime/hello" and how much memory it holds then, beside a Node process that does
// nothing.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/file_descriptor.h"
#include "protocol/wire/frame.h"
#include "support/files.h"
#include "support/pipe.h"

extern char** environ;

namespace galvertine::runtime {
namespace {

class Child {
 public:
  explicit Child(std::vector<std::string> command) {
    std::vector<char*> arguments;
    for (std::string& word : command) arguments.push_back(word.data());
    arguments.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, input_.reading.get(), STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, output_.writing.get(), STDOUT_FILENO);
    const int error = ::posix_spawnp(&pid_, arguments[0], &actions, nullptr, arguments.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::system_error(error, std::generic_category(), command[0]);
    output_.writing = {};
  }

  void exchange(const std::string& header) {
    protocol::FrameReader reader(
        [&](std::span<char> buffer) { return base::read_some(output_.reading.get(), buffer); });
    if (!protocol::write_frame(input_.writing.get(), {.header = header}) || !reader.read_frame().value()) {
      throw std::runtime_error("the child did not answer");
    }
  }

  // Ends the child's input and waits for it. Answers its peak resident size in megabytes.
  double finish() {
    input_.writing = {};
    rusage usage{};
    ::wait4(pid_, nullptr, 0, &usage);
#ifdef __APPLE__
    return static_cast<double>(usage.ru_maxrss) / (1024 * 1024);
#else
    return static_cast<double>(usage.ru_maxrss) / 1024;
#endif
  }

 private:
  testing::Pipe input_;
  testing::Pipe output_;
  pid_t pid_ = 0;
};

void spawn_to_hello_reply(benchmark::State& state) {
  const std::filesystem::path benchmark_path = benchmark::BenchmarkReporter::Context::executable_name;
  const testing::TemporaryDirectory logs;
  const testing::ScopedEnvironment log_directory("GALVERTINE_LOG_DIR", logs.path().string());
  for (auto _ : state) {
    Child child({benchmark_path.parent_path() / "galvertine-runtime"});
    child.exchange(R"({"jsonrpc":"2.0","id":1,"method":"runtime/hello"})");
    state.PauseTiming();
    state.counters["resident_MB"] = child.finish();
    state.ResumeTiming();
  }
}
BENCHMARK(spawn_to_hello_reply)->Unit(benchmark::kMillisecond)->UseRealTime();

void reference_empty_node_process(benchmark::State& state) {
  for (auto _ : state) state.counters["resident_MB"] = Child({"node", "-e", ""}).finish();
}
BENCHMARK(reference_empty_node_process)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace galvertine::runtime
