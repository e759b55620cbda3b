// SMTP replies read whole, however the bytes are split: "ddd-text" lines continue a reply until the
// line "ddd text" or "ddd" ends it. Pure: bytes go in, replies come out; no I/O.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A reply longer than this is malformed: a server that never ends one must not be held for ever.
inline constexpr std::size_t max_smtp_reply_bytes = 65536;

struct SmtpReply {
  // The three digits of the first line; 0 when the first line does not start with three digits.
  int code = 0;
  // A line that does not start with three digits and a blank, "-" or the line end; a continuation
  // line whose code differs from the first; or more than max_smtp_reply_bytes in total.
  bool malformed = false;
  // Every line as received, CR LF included. For a reply that grew too long, its first
  // max_smtp_reply_bytes bytes.
  std::string text;
};

// Collects bytes and cuts them into replies. Bytes after a complete reply wait for the next call
// to take(), so a reply split over many reads, or two replies in one read, keep the dialogue in
// step. Lines end with CR LF only.
class SmtpReplyReader {
 public:
  // Adds bytes as they came from the server.
  void feed(std::string_view bytes);

  // The next complete reply, removed from what is held; none while more bytes are needed. A
  // malformed reply is given as soon as its fault is known: at the end of the faulty line, or
  // once the reply passes the size limit. After a malformed reply the bytes held are out of step:
  // the dialogue cannot go on.
  std::optional<SmtpReply> take();

  // True while bytes of an unfinished reply are held (a close now cuts a reply short).
  bool holds_bytes() const { return !held_.empty(); }

 private:
  SmtpReply cut(std::size_t length, bool malformed);

  std::string held_;
  // Where the first line not yet judged starts, and how far the search for its end has got.
  std::size_t line_start_ = 0;
  std::size_t searched_ = 0;
};

enum class ReplyExpectation {
  positive_completion,  // 2yz: greeting, EHLO/HELO, MAIL, RCPT, end of data, QUIT
  start_mail_input,     // 354: DATA
  service_ready,        // 220: STARTTLS
  auth_continue,        // 334: an AUTH step the mechanism continues
  auth_success,         // 235: the end of AUTH
};

// Whether a well-formed reply carries the code the step expects.
bool reply_meets(const SmtpReply& reply, ReplyExpectation expectation);

// The reply on one line for standard error: its lines joined by a blank, CR LF removed, and every
// control byte but TAB (DEL included) shown as '?', so a server cannot write terminal escapes.
// "451-4.7.1 Greylisted,\r\n451 4.7.1 try later\r\n" gives "451-4.7.1 Greylisted, 451 4.7.1 try
// later".
std::string reply_one_line(std::string_view text);
