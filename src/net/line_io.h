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
// caller masks this one call (Trace::off). A failed write fails with 9.
void send_text(Connection& connection, std::string_view text, Trace trace = Trace::on);

// Writes out whatever send_text has gathered; a failed write fails with 9.
void flush_output(Connection& connection);

enum class CloseRule {
  // A clean TLS close before the first byte of the reply is an empty, accepted reply.
  tls_close_is_empty_reply,
  // Every close or read error fails with 10.
  always_fails,
};

// Reads one SMTP reply; returns only when its first byte is not above '3' (else fails with 11 and
// the reply's code). Only the reply to QUIT may give way to a clean TLS close (an empty reply):
// anywhere earlier, taking the close for a reply would report an unconfirmed message as sent.
Reply read_reply(Connection& connection, CloseRule close_rule = CloseRule::always_fails);

// Room for one reply of at most 4095 bytes and its terminating zero byte.
using ReplyBuffer = std::array<char, 4096>;

// Flushes pending output, then reads until the data held ends in CR LF, tracing every piece
// ("Recv:[%d bytes] %s") and every further wait (`wait_trace`) in debug mode. Returns the reply
// (zero-terminated in the buffer); an empty reply only for the clean TLS close the rule allows.
// A failed read, a close, or 4095 bytes without CR LF fail with 10.
std::string_view receive_reply(Connection& connection, ReplyBuffer& buffer, const char* wait_trace,
                               CloseRule close_rule);

// The text after the three-digit code: bytes 0x21-0x7F are kept, 0x1F and blanks skipped, and the
// copy stops at any other byte.
std::string reply_text_of(std::string_view reply);

// The decimal number at the start of a reply (leading blanks skipped); 0 when there is none.
int reply_code_of(std::string_view reply);
