// Runs the built orvel program as a child process and collects what it did.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct OrvelInvocation {
  std::vector<std::string> args;  // without argument 0
  // The child's whole environment besides PATH: LC_ALL=C (code page 932) unless overridden here.
  std::vector<std::pair<std::string, std::string>> env;
  std::string cwd;         // empty: the test's current directory
  std::string stdin_data;  // written to the child's standard input, which is then closed
  std::string program = ORVEL_BINARY;
  std::string argv0 = "orvel";
  int timeout_ms = 30000;  // the child is killed after this and the test fails
  // When not 0, the child's address space is limited to this many MiB (through prlimit), so that
  // running out of memory can be shown.
  int address_space_limit_mb = 0;
};

struct OrvelResult {
  int exit_status = -1;  // -1 when killed by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

OrvelResult run_orvel(const OrvelInvocation& invocation);

// The child's environment as NAME=value texts: PATH and LC_ALL=C, then the invocation's entries.
std::vector<std::string> child_environment(const OrvelInvocation& invocation);

// Milliseconds of the monotonic clock, for deadlines in test support.
long long monotonic_ms();
