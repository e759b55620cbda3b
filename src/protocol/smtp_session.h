// The one SMTP transaction of a run.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

// What the session leaves for the message header and body.
extern std::string sender_display_name;   // -f text before its first '<', trailing blanks removed
extern std::string sender_address;        // "<...>" to the end of -f, or the whole -f text
extern std::string to_header;             // "To:" and one folded line per To recipient
extern std::string cc_header;             // "Cc:" and one folded line per CC recipient, or empty
extern std::uint32_t session_start_tick;  // tick taken just before client identification
extern CalendarTime session_time;         // when the session began (for the Date line)

// Connects, identifies, authenticates, announces sender and recipients, sends the message and
// QUIT, and closes the socket. Returns only when the message was accepted; every failure ends the
// run through terminate_run.
void smtp_session();
