/*
 * Runs a command line through /bin/sh with its standard output captured through a pipe, under one
 * deadline. run_shell_command makes a close-on-exec pipe, uses SpawnSetup to start the shell in a
 * new process group with default signal handling and the pipe's write end as its standard output,
 * then closes its own copy of the write end. read_output drains the read end until end of stream,
 * and wait_for_exit then reaps the child, both against the same deadline. If either runs out of
 * time, the whole process group is killed and reaped.
 */
#include "platform/shell_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace {

std::int64_t monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Whole milliseconds from seconds and nanoseconds: 5 s and 250,000,000 ns give 5250.
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// The read end of the output pipe.
class PipeReader {
 public:
  explicit PipeReader(int fd) : fd_(fd) {}
  ~PipeReader() {
    if (fd_ >= 0) close(fd_);
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Spawn attributes: a new process group (so a timeout can end everything the command started)
// and the default action for every signal this program ignores or blocks.
class SpawnSetup {
 public:
  SpawnSetup(int output_fd) {
    posix_spawnattr_init(&attributes_);
    posix_spawn_file_actions_init(&actions_);
    sigset_t none, defaults;
    sigemptyset(&none);
    // The spawn call cannot reset SIGKILL and SIGSTOP, so they are taken out of the set that goes
    // back to default.
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    // A process group of 0 makes the child's own pid the group id, which is what kill(-child) in
    // run_shell_command relies on.
    posix_spawnattr_setpgroup(&attributes_, 0);
    posix_spawnattr_setflags(
        &attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // In the child the dup2 copy on descriptor 1 survives exec, while both original pipe ends
    // close because the pipe was made O_CLOEXEC.
    posix_spawn_file_actions_adddup2(&actions_, output_fd, STDOUT_FILENO);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  pid_t spawn(const std::string& command) const {
    const char* arguments[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t child = -1;
    int rc = posix_spawn(&child, "/bin/sh", &actions_, &attributes_,
                         const_cast<char* const*>(arguments), environ);
    // posix_spawn reports failure through its return value rather than errno; -1 tells the caller
    // nothing started.
    return rc == 0 ? child : -1;
  }

 private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};

// Reads the output until the end of the stream or the deadline; false on the deadline.
bool read_output(int fd, std::int64_t deadline_ms, std::size_t limit, std::string& output) {
  char block[4096];
  for (;;) {
    std::int64_t left = deadline_ms - monotonic_ms();
    if (left <= 0) return false;
    pollfd waiting{fd, POLLIN, 0};
    int ready = poll(&waiting, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    // poll returning 0 means the time left ran out with nothing to read.
    if (ready == 0) return false;
    ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    // 0 is end of stream, once every writer has closed; a read error other than EINTR also ends
    // the reading as if the stream had ended.
    if (n <= 0) return true;
    // Room left under the limit, clamped so it cannot wrap: limit 10 and 8 bytes kept gives 2.
    // Bytes past the limit are still read, so the command never blocks on a full pipe.
    std::size_t room = limit - std::min(limit, output.size());
    output.append(block, std::min(room, static_cast<std::size_t>(n)));
  }
}

// Waits for the child to end until the deadline; the wait status, or none at the deadline.
bool wait_for_exit(pid_t child, std::int64_t deadline_ms, int& wait_status) {
  for (;;) {
    pid_t done = waitpid(child, &wait_status, WNOHANG);
    if (done == child) return true;
    // Any waitpid failure other than EINTR returns false, which the caller handles as a timeout.
    if (done < 0 && errno != EINTR) return false;
    if (monotonic_ms() >= deadline_ms) return false;
    // Checks every 10 ms until the deadline.
    usleep(10000);
  }
}

}  // namespace

ShellCommandResult run_shell_command(const std::string& command, std::int64_t timeout_ms,
                                     std::size_t output_limit) {
  ShellCommandResult result;
  int ends[2];
  // With no pipe the result keeps its default outcome, not_started.
  if (pipe2(ends, O_CLOEXEC) != 0) return result;
  PipeReader reader(ends[0]);
  pid_t child;
  {
    SpawnSetup setup(ends[1]);
    child = setup.spawn(command);
    // Without this close the parent would hold a writer open, and read_output would see no end of
    // stream until the deadline.
    close(ends[1]);
  }
  if (child < 0) return result;
  // The deadline starts once the child exists and covers reading and waiting together.
  std::int64_t deadline = monotonic_ms() + timeout_ms;
  int wait_status = 0;
  if (!read_output(reader.fd(), deadline, output_limit, result.output) ||
      !wait_for_exit(child, deadline, wait_status)) {
    // The negative pid sends the signal to the whole process group, which includes anything the
    // shell started.
    kill(-child, SIGKILL);
    // A blocking wait reaps the killed child, so no zombie is left behind.
    while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
    }
    result.outcome = ShellCommandResult::Outcome::timed_out;
    return result;
  }
  if (WIFEXITED(wait_status)) {
    result.outcome = ShellCommandResult::Outcome::exited;
    result.status = WEXITSTATUS(wait_status);
  } else {
    result.outcome = ShellCommandResult::Outcome::killed_by_signal;
    result.status = WTERMSIG(wait_status);
  }
  return result;
}
