/*
 * Runs the program with -? and checks only that it exits with a non-negative status.
 */
#include <gtest/gtest.h>

#include "support/orvel_process.h"

TEST(Smoke, ProgramRuns) {
  OrvelResult result = run_orvel({.args = {"-?"}});
  EXPECT_GE(result.exit_status, 0);
}
