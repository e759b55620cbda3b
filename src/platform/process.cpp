/*
 * Provides access to the process and its surroundings: environment variables, the working
 * directory, the executable path, the machine id, exec and immediate exit. Both exec and exit
 * flush stdio themselves first, because neither flushes on its own.
 */
#include "platform/process.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

unsigned long process_id() {
  return static_cast<unsigned long>(getpid());
}

std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool environment_names_any(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    // A variable set to the empty string counts as unset.
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}

std::string current_directory() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return {};
  return buffer;
}

std::optional<std::string> own_program_path() {
  char buffer[PATH_MAX];
  // readlink adds no terminating NUL and may truncate, so the length it returns builds the string.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(n));
}

std::string machine_id_text() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream file(path);
    std::string line;
    if (file && std::getline(file, line)) {
      // Only the first line is kept, cut to 248 bytes.
      if (line.size() > 248) line.resize(248);
      return line;
    }
  }
  return {};
}

void replace_process(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // exec discards the stdio buffers, so output still pending would otherwise be lost.
  std::fflush(stdout);
  std::fflush(stderr);
  // execv returns only on failure, in which case the function simply returns.
  execv(program.c_str(), argv.data());
}

void end_process(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  // _exit skips atexit handlers and the stdio flush, hence the explicit flushes above.
  _exit(status);
}

void ignore_broken_pipe_signal() {
  signal(SIGPIPE, SIG_IGN);
}
