/*
 * Cuts the bytes fed in into whole SMTP replies, checks a reply's code against what a step
 * expects, and flattens a reply for standard error. take() judges one line at a time: line_start_
 * marks the first line not yet judged, searched_ marks where the search for its end resumes, and
 * cut() removes the reply from the front and sets both back to zero.
 */
#include "net/smtp_reply.h"

#include <algorithm>

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool starts_with_code(std::string_view line) {
  return line.size() >= 3 && is_digit(line[0]) && is_digit(line[1]) && is_digit(line[2]);
}

int code_of(std::string_view line) {
  if (!starts_with_code(line)) return 0;
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

// A line without its CR LF: three digits, then a blank, "-" or nothing.
bool well_formed(std::string_view line) {
  return starts_with_code(line) && (line.size() == 3 || line[3] == ' ' || line[3] == '-');
}

bool continues(std::string_view line) {
  return line.size() > 3 && line[3] == '-';
}

bool is_control(unsigned char byte) {
  // TAB is the one byte below 0x20 that passes; DEL counts as control.
  return (byte < 0x20 && byte != '\t') || byte == 0x7F;
}

}  // namespace

void SmtpReplyReader::feed(std::string_view bytes) {
  held_.append(bytes);
}

std::optional<SmtpReply> SmtpReplyReader::take() {
  for (;;) {
    std::size_t end = held_.find("\r\n", searched_);
    if (end == std::string::npos) {
      if (held_.size() > max_smtp_reply_bytes) return cut(max_smtp_reply_bytes, true);
      // A CR at the very end may be completed by the next piece.
      searched_ = std::max(line_start_, held_.empty() ? 0 : held_.size() - 1);
      return std::nullopt;
    }
    std::size_t next = end + 2;
    if (next > max_smtp_reply_bytes) return cut(max_smtp_reply_bytes, true);
    std::string_view line(held_.data() + line_start_, end - line_start_);
    // Each continuation line's first three bytes must match the first line's code, which sits at
    // the front of held_.
    bool same_code = line_start_ == 0 || line.substr(0, 3) == std::string_view(held_).substr(0, 3);
    if (!well_formed(line) || !same_code) return cut(next, true);
    if (!continues(line)) return cut(next, false);
    // Example: with "250-a\r\n250 b\r\n" held, the first line ends at 5, so both markers move to
    // 7; the next line ends at 12 and does not continue, and cut(14, false) gives code 250.
    line_start_ = searched_ = next;
  }
}

SmtpReply SmtpReplyReader::cut(std::size_t length, bool malformed) {
  SmtpReply reply;
  reply.text = held_.substr(0, length);
  reply.code = code_of(reply.text);
  reply.malformed = malformed;
  held_.erase(0, length);
  line_start_ = searched_ = 0;
  return reply;
}

bool reply_meets(const SmtpReply& reply, ReplyExpectation expectation) {
  if (reply.malformed) return false;
  switch (expectation) {
    case ReplyExpectation::positive_completion:
      return reply.code >= 200 && reply.code <= 299;
    case ReplyExpectation::start_mail_input:
      return reply.code == 354;
    case ReplyExpectation::service_ready:
      return reply.code == 220;
    case ReplyExpectation::auth_continue:
      return reply.code == 334;
    case ReplyExpectation::auth_success:
      return reply.code == 235;
  }
  // Reached only for a value outside the enumerators.
  return false;
}

std::string reply_one_line(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (bool first = true; !text.empty(); first = false) {
    std::size_t end = text.find("\r\n");
    std::string_view piece = text.substr(0, end);
    if (!first) line.push_back(' ');
    for (char c : piece) line.push_back(is_control(static_cast<unsigned char>(c)) ? '?' : c);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 2);
  }
  return line;
}
