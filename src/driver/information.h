// The texts for the person at the console: the -i information block and the option help.
#pragma once

// Prints the information block; ends the run with 2 when the body file or 3 when an attachment
// can no longer be opened for its size.
void print_information();

// Prints the help text unless silent is set; then ends the run with 17 unless help_requested is
// set.
void print_help();
