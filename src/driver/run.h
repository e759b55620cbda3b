// The program entry's run sequence.
#pragma once

// Runs the program with its arguments and returns the exit status of a run that reaches its end;
// every failure leaves through terminate_run instead.
int run_program(int argc, char** argv);
