/*
 * Starts orvel as a child process with a fixed environment, optional stdin data and an optional
 * address-space limit, and collects its output and exit. run_orvel builds argv, and builds the
 * environment through child_environment. It spawns the child with pipes on its three standard
 * streams, then pumps all three with poll until both output pipes close, killing the child at the
 * deadline. It reaps the child last.
 */
#include "support/orvel_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

long long monotonic_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  // Monotonic time does not jump when the wall clock is set, so deadlines stay correct.
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

std::vector<std::string> child_environment(const OrvelInvocation& invocation) {
  std::vector<std::pair<std::string, std::string>> env = {{"PATH", "/usr/bin:/bin"},
                                                          {"LC_ALL", "C"}};
  // A sanitizer build's report settings reach the child, so its reports stay unmistakable.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = getenv(name)) env.emplace_back(name, value);
  }
  for (const auto& [name, value] : invocation.env) {
    bool replaced = false;
    for (auto& entry : env) {
      // An invocation entry replaces a base entry of the same name in place; otherwise it is
      // appended.
      if (entry.first == name) entry.second = value, replaced = true;
    }
    if (!replaced) env.emplace_back(name, value);
  }
  std::vector<std::string> flat;
  for (const auto& [name, value] : env) flat.push_back(name + "=" + value);
  return flat;
}

OrvelResult run_orvel(const OrvelInvocation& invocation) {
  OrvelResult result;
  int out_pipe[2], err_pipe[2], in_pipe[2];
  // Every end is close-on-exec so the parent's ends never reach the child; dup2 onto 0, 1 and 2
  // gives the child copies without that flag.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0 ||
      pipe2(in_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  if (!invocation.cwd.empty())
    posix_spawn_file_actions_addchdir_np(&actions, invocation.cwd.c_str());

  std::string program = invocation.program;
  std::vector<std::string> args = {invocation.argv0};
  // With a limit, prlimit runs the program and argv0 is not used: 64 MiB gives "--as=67108864".
  if (invocation.address_space_limit_mb != 0) {
    args = {"prlimit", "--as=" + std::to_string(invocation.address_space_limit_mb * 1048576LL),
            "--", invocation.program};
    program = "/usr/bin/prlimit";
  }
  args.insert(args.end(), invocation.args.begin(), invocation.args.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = child_environment(invocation);
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes the child's ends so that reading the output pipes sees end of file once the
  // child exits.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    ADD_FAILURE() << "posix_spawn " << invocation.program << ": " << std::strerror(rc);
    close(in_pipe[1]), close(out_pipe[0]), close(err_pipe[0]);
    return result;
  }

  // With SIGPIPE ignored, a write to a child that no longer reads returns an error instead of
  // ending the test process.
  signal(SIGPIPE, SIG_IGN);
  std::size_t written = 0;
  int in_fd = in_pipe[1];
  if (invocation.stdin_data.empty()) close(in_fd), in_fd = -1;
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  long long deadline = monotonic_ms() + invocation.timeout_ms;
  bool killed = false;
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
    long long left = deadline - monotonic_ms();
    if (left <= 0 && !killed) {
      kill(pid, SIGKILL);
      killed = true;
      ADD_FAILURE() << "orvel did not end within " << invocation.timeout_ms << " ms";
    }
    // poll skips entries whose descriptor is -1. After the kill, it waits in 1 s steps while the
    // pipes drain.
    poll(fds, 3, killed ? 1000 : static_cast<int>(left));
    for (int i = 0; i < 2; ++i) {
      int& fd = i == 0 ? out_fd : err_fd;
      if (fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char block[65536];
      ssize_t n = read(fd, block, sizeof block);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(block, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fd);
        fd = -1;
      }
    }
    if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      ssize_t n = write(in_fd, invocation.stdin_data.data() + written,
                        invocation.stdin_data.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // Input is written as far as the pipe takes it each round. The pipe is closed once
      // everything is written or a write fails.
      if (n <= 0 || written == invocation.stdin_data.size()) close(in_fd), in_fd = -1;
    }
  }
  if (in_fd >= 0) close(in_fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}
