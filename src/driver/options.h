// The command line: the -c options first, then every argument in order.
#pragma once

// Sets charset and body_encoding from the last argument that begins with "-c".
void parse_charset_options(int argc, char** argv);

enum class OptionOutcome { send, encrypt_only };

// Reads every argument into run_settings in order. Ends the run with 17 (help first) or 18 on a bad
// option, with 1 on an empty recipient list, with 2 when the -F file cannot be opened, with the
// staging codes of -a; ends the process with status 0 at -?. Returns encrypt_only when any -B was
// seen (each -B has already printed its stored form).
OptionOutcome parse_options(int argc, char** argv);

// Copies the first plain argument into run_settings.recipients; an empty text ends the run with 1.
void copy_recipients(const char* text);
