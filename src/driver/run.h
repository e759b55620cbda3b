// The program entry's run sequence.
#pragma once

// Runs the program with its arguments and returns the exit status. Owns the run's values; every
// failure unwinds to it, is printed there and becomes the status.
int run_program(int argc, char** argv);
