// The texts for the person at the console: the -i information block and the option help.
#pragma once

#include "core/options.h"
#include "core/settings.h"
#include "core/staging.h"

// Prints the information block; fails with 2 when the body file or 3 when an attachment can no
// longer be opened for its size.
void print_information(const Settings& settings, const Options& options, const Staging& staging);

// Prints the help text unless silent is set.
void print_help(const Options& options);

// "ORVEL <version>" and the TLS library the program runs with, one per line.
void print_version();

// A command line that cannot be run: the help text (unless silent), then failure 17.
[[noreturn]] void reject_options(const Options& options);
