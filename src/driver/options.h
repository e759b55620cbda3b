// The command line: the -c options first, then every argument in order.
#pragma once

#include "core/options.h"
#include "driver/attachments.h"

// Sets charset and body_encoding from the last argument that begins with "-c".
void parse_charset_options(int argc, char** argv, Options& options);

enum class OptionOutcome { send, encrypt_only, help_shown };

// Reads every argument into `options` in order; -a stages its attachments at once. Fails with 17
// (help first) or 18 on a bad option, with 1 on an empty recipient list, with 2 when the -F file
// cannot be opened, with the staging codes of -a. Stops at -? and --help (the help is printed) and
// at --version (the versions are printed) with help_shown. Returns encrypt_only when any -B was seen (each -B has already printed its stored
// form).
OptionOutcome parse_options(int argc, char** argv, Options& options, StagedAttachments& staged);

// The first plain argument as the recipient list; an empty text fails with 1.
void copy_recipients(const char* text, Options& options);
