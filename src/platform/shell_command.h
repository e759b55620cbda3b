// Running a command line through /bin/sh and taking its standard output, under a time limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ShellCommandResult {
  enum class Outcome { exited, killed_by_signal, timed_out, not_started };
  Outcome outcome = Outcome::not_started;
  int status = 0;      // the exit status, or the signal that ended the command
  std::string output;  // what the command wrote to standard output, cut at the limit
};

// Runs `/bin/sh -c command` with the program's environment, standard input and standard error, in
// a process group of its own with default signal handling. Reads its standard output (at most
// output_limit bytes kept, the rest read and dropped) until the command ends. When it has not ended
// after timeout_ms, its whole process group is killed and the outcome is timed_out.
ShellCommandResult run_shell_command(const std::string& command, std::int64_t timeout_ms,
                                     std::size_t output_limit);
