// Text to and replies from a server: the only way bytes cross a Connection.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "net/connection.h"

struct Reply {
  int code = 0;
  // The text after the code: bytes 0x21-0x7F, blanks dropped, up to the first other byte.
  std::string text;
};

enum class Trace { on, off };

// Hands the text to the connection (gathered in its output buffer, flushed before every reply
// read and when the buffer fills). In debug mode prints "Send: %s" with the text, unless the
// caller masks this one call (Trace::off). A failed write fails with 9 (with a detail line when
// the server took nothing within the time limit).
void send_text(Connection& connection, std::string_view text, Trace trace = Trace::on);

// Writes out whatever send_text has gathered; fails as send_text does.
void flush_output(Connection& connection);

enum class CloseRule {
  // A clean TLS close before the first byte of the reply is an empty, accepted reply.
  tls_close_is_empty_reply,
  // Every close or read error fails with 10.
  always_fails,
};

// Flushes pending output, then reads until one whole reply is held (every "ddd-" line up to the
// last "ddd " line, however the bytes arrive), tracing every piece ("Recv:[%d bytes] %s") and
// every further wait (`wait_trace`) in debug mode. Bytes after the reply stay for the next one.
// Gives the reply whatever its code; an empty reply (code 0, no text) only for the clean TLS close
// the rule allows. A failed read or a close fails with 10; so does a reply that takes longer than
// the time limit, with a detail line.
SmtpReply receive_reply(Connection& connection, const char* wait_trace, CloseRule close_rule);

// Reads one reply and returns it when its code is the one the step expects. Anything else fails
// with 11: a 4yz or 5yz refusal, another code or a malformed reply, with the reply code when three
// digits were read, and the reply's text as the detail line for standard error. Only the reply to
// QUIT may give way to a clean TLS close: anywhere earlier, taking the close for a reply would
// report an unconfirmed message as sent.
Reply read_reply(Connection& connection, ReplyExpectation expectation,
                 CloseRule close_rule = CloseRule::always_fails);

// The text after the three-digit code: bytes 0x21-0x7F are kept, 0x1F and blanks skipped, and the
// copy stops at any other byte.
std::string reply_text_of(std::string_view reply);
