// Result codes as the person at the console sees them.
#pragma once

#include "core/failure.h"

// The fixed message of a code, as UTF-8 source text.
const char* result_message(int code);

// Prints the result line "ERR-nnnn:message " and then the server line "[server->nnn] " (or an
// empty line when no server refused) unless silent; the failure's detail goes to standard error
// either way, as one line. A success prints nothing.
void print_failure(const Failure& failure, bool silent);
