// The token command runner: output, status, and the time limit that ends the whole command.
#include "platform/shell_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/temp_dir.h"

namespace {

using Outcome = ShellCommandResult::Outcome;

TEST(ShellCommand, OutputAndStatus) {
  ShellCommandResult run = run_shell_command("printf 'a\\nb'; exit 4", 10000, 1024);
  EXPECT_EQ(run.outcome, Outcome::exited);
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.output, "a\nb");
  // Output beyond the limit is read and dropped, so a chatty command does not block.
  ShellCommandResult long_output =
      run_shell_command("head -c 300000 /dev/zero | tr '\\0' x", 10000, 10);
  EXPECT_EQ(long_output.outcome, Outcome::exited);
  EXPECT_EQ(long_output.output, "xxxxxxxxxx");
}

// At the time limit the command and everything it started are killed: the second step of the
// command never runs.
TEST(ShellCommand, TimeLimitKillsTheProcessGroup) {
  TempDir dir;
  std::string marker = dir.path() + "/late";
  ShellCommandResult run =
      run_shell_command("echo early; (sleep 1; touch " + marker + ") & wait", 300, 1024);
  EXPECT_EQ(run.outcome, Outcome::timed_out);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_NE(::access(marker.c_str(), F_OK), 0);
}

// A command that closes its output but keeps running is still bound by the limit.
TEST(ShellCommand, ClosedOutputDoesNotEndTheWait) {
  ShellCommandResult run = run_shell_command("exec >&-; sleep 5", 300, 1024);
  EXPECT_EQ(run.outcome, Outcome::timed_out);
}

}  // namespace
