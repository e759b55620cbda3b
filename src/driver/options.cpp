#include "driver/options.h"

// Being written: the option passes.
void parse_charset_options(int, char**) {}
OptionOutcome parse_options(int, char**) { return OptionOutcome::send; }
void copy_recipients(const char*) {}
