// Body text as it goes onto the connection inside DATA.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "net/connection.h"

// SMTP transparency: every line that begins with "." gets one more in front. The start of the text
// and every position after a line end count as line starts. A lone CR or LF is written as CR LF:
// servers disagree on whether it ends a line, and a "." after it must not end the data early for
// any of them.
std::string dot_stuff(std::string_view text);

// Sends body text, dot-stuffed, as one piece.
void send_body_text(Connection& connection, std::string_view text);

// Sends fixed texts that need no stuffing (part headers, boundaries), one piece each, so that the
// debug trace shows them as they are built.
void send_pieces(Connection& connection, std::initializer_list<std::string_view> pieces);
