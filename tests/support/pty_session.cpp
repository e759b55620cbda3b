/*
 * Runs the program on a pseudo-terminal made by forkpty and talks to it through the master
 * descriptor. read_some is the only reader: it adds output to unread_, and read_until hands that
 * output out up to an expected text. type, answer and end_input write to the master. wait_for_exit
 * reaps the child and drains the output that remains. closed_ records that the terminal has ended,
 * and exited_ records that the child has been reaped, so the destructor kills only a child that is
 * still running.
 */
#include "support/pty_session.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Builds the null-terminated char* array that execve expects, pointing into the strings' own
// buffers, so `texts` must stay alive and unchanged until the exec. For {"orvel", "-v"} it gives
// three pointers, the last one null.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

PtySession::PtySession(const OrvelInvocation& invocation) {
  // argv[0] comes from argv0, not from the program path, so the name the program sees can differ
  // from the file that runs.
  std::vector<std::string> args = {invocation.argv0};
  args.insert(args.end(), invocation.args.begin(), invocation.args.end());
  std::vector<std::string> env = child_environment(invocation);
  std::vector<char*> argv = pointers_to(args);
  std::vector<char*> envp = pointers_to(env);
  // Everything the child needs is prepared before the fork: only async-signal-safe calls after it.
  pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
  // Both flags are set so read_some returns false at once and the destructor sends no signal.
  if (pid_ < 0) {
    ADD_FAILURE() << "forkpty: " << std::strerror(errno);
    closed_ = exited_ = true;
    return;
  }
  if (pid_ == 0) {
    // The child's stdin is the terminal's slave side. Clearing ONLCR there stops "\n" from
    // reaching the master as "\r\n".
    termios settings{};
    tcgetattr(STDIN_FILENO, &settings);
    settings.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    tcsetattr(STDIN_FILENO, TCSANOW, &settings);
    // Status 126 means the chdir failed and 127 means execve returned. wait_for_exit reports
    // either one.
    if (!invocation.cwd.empty() && chdir(invocation.cwd.c_str()) != 0) _exit(126);
    execve(invocation.program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
}

// SIGKILL cannot be caught, so the waitpid that follows returns and the child is reaped.
PtySession::~PtySession() {
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

bool PtySession::read_some(int wait_ms) {
  if (closed_) return false;
  pollfd fd = {master_, POLLIN, 0};
  // A timeout adds nothing but still returns true, because the terminal is still open.
  if (poll(&fd, 1, wait_ms) <= 0) return true;
  char block[4096];
  ssize_t n = read(master_, block, sizeof block);
  if (n > 0) {
    unread_.append(block, static_cast<std::size_t>(n));
    return true;
  }
  if (n < 0 && errno == EINTR) return true;
  closed_ = true;  // EIO: every process on the terminal has gone
  return false;
}

// Suppose `text` is "Name: " and unread_ holds "hi\nName: x". The call returns "hi\nName: " and
// leaves "x" for the next read.
std::string PtySession::read_until(std::string_view text, int timeout_ms) {
  long long deadline = monotonic_ms() + timeout_ms;
  for (;;) {
    std::size_t found = unread_.find(text);
    if (found != std::string::npos) {
      std::string consumed = unread_.substr(0, found + text.size());
      unread_.erase(0, found + text.size());
      return consumed;
    }
    long long left = deadline - monotonic_ms();
    // Each wait lasts only as long as the deadline still allows. When time runs out or the
    // terminal closes, everything buffered is returned and unread_ is emptied.
    if (left <= 0 || !read_some(static_cast<int>(left))) {
      ADD_FAILURE() << "no \"" << text << "\" in the output:\n" << unread_;
      return std::exchange(unread_, std::string());
    }
  }
}

void PtySession::type(std::string_view bytes) {
  while (!bytes.empty()) {
    // A write may take only part of the bytes, so the loop drops what was written and tries again
    // with the rest.
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ADD_FAILURE() << "cannot type at the terminal: " << std::strerror(errno);
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PtySession::answer(std::string_view prompt, std::string_view answer) {
  // The output up to and including the prompt is discarded.
  read_until(prompt);
  type(std::string(answer) + "\n");
}

void PtySession::end_input() {
  type("\x04");
}

// The child is polled with WNOHANG, and output is read between checks so the program is not held
// up writing to a full terminal.
int PtySession::wait_for_exit(std::string* rest, int timeout_ms) {
  long long deadline = monotonic_ms() + timeout_ms;
  while (!exited_) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exited_ = true;
      // If a signal ended the child, the status is -1.
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    long long left = deadline - monotonic_ms();
    if (left <= 0) {
      ADD_FAILURE() << "the program did not end within " << timeout_ms << " ms";
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      exited_ = true;
      break;
    }
    // Once the terminal is closed, read_some returns at once. The 10 ms sleep keeps the loop from
    // spinning until the child can be reaped.
    if (!read_some(static_cast<int>(std::min(left, 50LL)))) usleep(10000);
  }
  // The terminal keeps what the program wrote last until it is read.
  while (!closed_) {
    std::size_t before = unread_.size();
    read_some(20);
    // The drain stops at the first 20 ms wait that brings nothing new.
    if (unread_.size() == before) break;
  }
  if (rest) *rest = std::exchange(unread_, std::string());
  return exit_status_;
}
