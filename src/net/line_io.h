// Text to and replies from a server: the only way bytes cross a Connection.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "net/connection.h"

// The text of the last reply read (after the code: bytes 0x21-0x7F, blanks dropped).
extern std::string reply_text;

enum class Trace { on, off };

// Hands the text to the connection (gathered in its output buffer, flushed before every reply
// read and when the buffer fills). In debug mode prints "Send: %s" with the text, unless the
// caller masks this one call (Trace::off). A failed write ends the run with 9.
void send_text(Connection& connection, std::string_view text, Trace trace = Trace::on);

// Writes out whatever send_text has gathered; a failed write ends the run with 9.
void flush_output(Connection& connection);

// Reads one SMTP reply; returns only when its first byte is not above '3' (else 11, with
// last_reply_code). Leaves reply_text.
void read_reply(Connection& connection);
