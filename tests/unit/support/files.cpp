/*
 * Reads and writes whole files in binary mode, throwing on failure, and ties a temporary directory
 * and an environment variable to the life of an object.
 */
#include "support/files.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/environment.h"
#include "base/ids.h"

namespace galvertine::testing {
namespace {

void assign_variable(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace

std::string read_file(const std::filesystem::path& path) {
  const std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream content;
  // An empty file sets the failbit of `content` here, but str() still returns an empty string.
  content << file.rdbuf();
  return std::move(content).str();
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  if (!(std::ofstream(path, std::ios::binary) << content)) throw std::runtime_error("cannot write " + path.string());
}

std::string read_fixture(std::string_view name) {
  return read_file(std::filesystem::path(GALVERTINE_UNIT_TEST_DIR) / name);
}

TemporaryDirectory::TemporaryDirectory()
    : path_(std::filesystem::temp_directory_path() / ("galvertine-test-" + base::random_uuid())) {
  std::filesystem::create_directory(path_);
}

TemporaryDirectory::~TemporaryDirectory() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), previous_(base::environment_variable(name_.c_str())) {
  // The old value was read in the initializer list, before this overwrites it. Nested scopes for
  // one name restore correctly because they end in reverse order.
  assign_variable(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() {
  assign_variable(name_, previous_);
}

}  // namespace galvertine::testing
