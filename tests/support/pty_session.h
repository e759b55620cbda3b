// Runs the built orvel on a pseudo-terminal, the way a person at a terminal meets it: each answer
// is typed once its prompt has appeared, and every wait has a time limit.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "support/orvel_process.h"

class PtySession {
 public:
  // Starts the program with the invocation's program, argv0, args, env and cwd (stdin_data and
  // timeout_ms are not used). The terminal does not turn "\n" into "\r\n", so output compares as
  // the program wrote it; typed characters are echoed as usual.
  explicit PtySession(const OrvelInvocation& invocation);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Waits until the output not consumed yet contains `text` and returns that output up to and
  // including it. Fails the test and returns what arrived when the time runs out or the program
  // ends first.
  std::string read_until(std::string_view text, int timeout_ms = 10000);

  // Types the bytes at the terminal.
  void type(std::string_view bytes);

  // Waits for `prompt`, then types the answer and a line end.
  void answer(std::string_view prompt, std::string_view answer);

  // Types the terminal's end-of-input character (Ctrl-D).
  void end_input();

  // Waits for the program to end and returns its exit status (-1 when killed by a signal);
  // `rest` receives the output not consumed yet. Kills it and fails the test after the time limit.
  int wait_for_exit(std::string* rest = nullptr, int timeout_ms = 10000);

  pid_t pid() const { return pid_; }

 private:
  // Reads what is there within `wait_ms`; false once the terminal is closed.
  bool read_some(int wait_ms);

  int master_ = -1;
  pid_t pid_ = -1;
  bool closed_ = false;
  bool exited_ = false;
  int exit_status_ = -1;
  std::string unread_;
};
