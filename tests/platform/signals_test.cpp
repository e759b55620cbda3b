/*
 * Checks that each termination signal removes every file registered for cleanup and then still
 * ends the process by that same signal.
 */
#include "platform/signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace {

TEST(StagedFileCleanup, EveryTerminationSignalDeletesTheFiles) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    TempDir dir;
    std::string first = dir.write_file("first.tmp", "a");
    std::string second = dir.write_file("second.tmp", "b");
    // The files are registered while the termination signals are held, so no handler runs while
    // the list is being changed. Exit codes 98 and 97 mark a failed registration or a raise that
    // did not kill the child.
    EXPECT_EXIT(
        {
          // No core file from SIGQUIT.
          prctl(PR_SET_DUMPABLE, 0);
          install_staged_file_cleanup();
          hold_termination_signals();
          bool recorded = add_staged_file_for_cleanup(first) && add_staged_file_for_cleanup(second);
          release_termination_signals();
          if (!recorded) _exit(98);
          raise(signal_number);
          _exit(97);
        },
        testing::KilledBySignal(signal_number), "")
        << strsignal(signal_number);
    // The parent sees an empty directory only if the handler deleted both files before the child
    // died.
    EXPECT_EQ(dir.list(), "") << strsignal(signal_number);
  }
}

}  // namespace
