/*
 * Tests SmtpReplyReader and the helpers that judge and print replies. The reader takes bytes in
 * any pieces, and take() returns one whole reply at a time: the code of its first line, a
 * malformed flag and its raw text. Bytes after that reply stay held for the next one. A reply that
 * would pass max_smtp_reply_bytes is cut at the limit and marked malformed. reply_meets checks a
 * reply against what a step expects, and reply_one_line turns a reply into one printable line.
 */
#include "net/smtp_reply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Every reply the reader gives for the bytes, fed in the pieces given, taking after each piece.
std::vector<SmtpReply> replies_of(const std::vector<std::string>& pieces) {
  SmtpReplyReader reader;
  std::vector<SmtpReply> replies;
  for (const std::string& piece : pieces) {
    reader.feed(piece);
    while (std::optional<SmtpReply> reply = reader.take()) replies.push_back(std::move(*reply));
  }
  return replies;
}

// Renders replies as text, so a failed comparison prints every code, flag and text at once.
std::string describe(const std::vector<SmtpReply>& replies) {
  std::string text;
  for (const SmtpReply& reply : replies) {
    text += std::to_string(reply.code) + (reply.malformed ? " malformed " : " ") + "[" +
            reply.text + "]\n";
  }
  return text;
}

// Code 0 means the first line does not begin with three digits. "2500", "250_ok", a changed code,
// a leading blank or an empty line keep code 250 but make the reply malformed. "150" is well
// formed, because the reader does not judge what a code means.
TEST(SmtpReplyReader, JudgesEachReplyWhole) {
  const struct {
    std::string bytes;
    int code;
    bool malformed;
  } cases[] = {
      {"250 ok\r\n", 250, false},
      {"250\r\n", 250, false},
      {"150 odd but well formed\r\n", 150, false},
      {"354 go ahead\r\n", 354, false},
      {"250-first\r\n250-second\r\n250 last\r\n", 250, false},
      {"250-first\r\n250\r\n", 250, false},
      {" 554 rejected\r\n", 0, true},
      {std::string("\0"
                   "554 rejected\r\n",
                   15),
       0, true},
      {"-25\r\n", 0, true},
      {"2x0 ok\r\n", 0, true},
      {"\r\n", 0, true},
      {"25\r\n", 0, true},
      {"2500 ok\r\n", 250, true},
      {"250_ok\r\n", 250, true},
      {"250-first\r\n251 second\r\n", 250, true},
      {"250-first\r\n 250 second\r\n", 250, true},
      {"250-first\r\n\r\n", 250, true},
  };
  for (const auto& c : cases) {
    std::vector<SmtpReply> replies = replies_of({c.bytes});
    ASSERT_EQ(replies.size(), 1u) << c.bytes;
    EXPECT_EQ(replies[0].code, c.code) << c.bytes;
    EXPECT_EQ(replies[0].malformed, c.malformed) << c.bytes;
    // The text is the raw bytes with every CRLF, for a malformed reply too.
    EXPECT_EQ(replies[0].text, c.bytes);
  }
}

TEST(SmtpReplyReader, WaitsForTheLastLineOfAReply) {
  SmtpReplyReader reader;
  for (const char* piece :
       {"250-mail.example.com\r\n", "250-PIPELINING\r\n", "250 8BITMIME", "\r"}) {
    reader.feed(piece);
    EXPECT_FALSE(reader.take()) << piece;
    EXPECT_TRUE(reader.holds_bytes());
  }
  // A bare LF ends no line: what follows the reply stays unfinished.
  reader.feed("\n250-next\n250 ok\n");
  std::optional<SmtpReply> reply = reader.take();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->text, "250-mail.example.com\r\n250-PIPELINING\r\n250 8BITMIME\r\n");
  // "250-next\n250 ok\n" holds no CRLF, so nothing more is given, although the bytes are held.
  EXPECT_FALSE(reader.take());
  EXPECT_TRUE(reader.holds_bytes());
}

// The dialogue of a multi-line 250 to RCPT followed by a refusal: however the bytes are cut, the
// reader sees the same two replies, never "250-" as one reply and "250" as the next.
TEST(SmtpReplyReader, AnySplitOfTheStreamGivesTheSameReplies) {
  // The stream is 70 bytes, so there are 71 cut points and 2556 three-piece splits, each checked
  // below.
  const std::string stream =
      "250-2.1.5 recipient ok\r\n250-more\r\n250 2.1.5 done\r\n554 5.7.1 rejected\r\n";
  const std::vector<SmtpReply> expected = {
      {250, false, "250-2.1.5 recipient ok\r\n250-more\r\n250 2.1.5 done\r\n"},
      {554, false, "554 5.7.1 rejected\r\n"},
  };
  // The whole stream is checked first, so the expectation is known to be right before the split
  // cases rely on it.
  ASSERT_EQ(describe(replies_of({stream})), describe(expected));
  std::vector<std::string> bytes;
  for (char c : stream) bytes.emplace_back(1, c);
  EXPECT_EQ(describe(replies_of(bytes)), describe(expected)) << "byte by byte";
  for (std::size_t first = 0; first <= stream.size(); ++first) {
    for (std::size_t second = first; second <= stream.size(); ++second) {
      std::vector<std::string> pieces = {
          stream.substr(0, first), stream.substr(first, second - first), stream.substr(second)};
      ASSERT_EQ(describe(replies_of(pieces)), describe(expected)) << first << " " << second;
    }
  }
}

TEST(SmtpReplyReader, KeepsBytesAfterAReplyForTheNext) {
  SmtpReplyReader reader;
  // One feed holds two whole replies and the start of a third. take() returns them one at a time,
  // and "221" waits for a later feed to finish its line.
  reader.feed("250 ok\r\n354 go ahead\r\n221");
  std::optional<SmtpReply> first = reader.take();
  std::optional<SmtpReply> second = reader.take();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->text, "250 ok\r\n");
  EXPECT_EQ(second->text, "354 go ahead\r\n");
  EXPECT_FALSE(reader.take());
  EXPECT_TRUE(reader.holds_bytes());
  reader.feed(" bye\r\n");
  std::optional<SmtpReply> third = reader.take();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->text, "221 bye\r\n");
  EXPECT_FALSE(reader.holds_bytes());
}

TEST(SmtpReplyReader, AReplyOfExactlyTheLimitPasses) {
  std::string reply;
  // Each continuation line is "250-", 994 x's and a CRLF, 1000 bytes. Lines are added until fewer
  // than 1000 bytes remain. The final line then fills to exactly max_smtp_reply_bytes, and the 6
  // covers its "250 " and CRLF.
  while (reply.size() + 1000 < max_smtp_reply_bytes)
    reply += "250-" + std::string(994, 'x') + "\r\n";
  reply += "250 " + std::string(max_smtp_reply_bytes - reply.size() - 6, 'y') + "\r\n";
  ASSERT_EQ(reply.size(), max_smtp_reply_bytes);
  std::vector<SmtpReply> replies = replies_of({reply});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_FALSE(replies[0].malformed);
  EXPECT_EQ(replies[0].text, reply);

  // One byte more, in the last line, and the reply is malformed as a whole.
  std::string longer = reply;
  // The extra y goes just before the final CRLF, so the reply passes the limit by one byte. The
  // kept text drops the last byte, the LF, while the first line's code is still reported.
  longer.insert(longer.size() - 2, "y");
  replies = replies_of({longer});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(replies[0].malformed);
  EXPECT_EQ(replies[0].code, 250);
  EXPECT_EQ(replies[0].text, longer.substr(0, max_smtp_reply_bytes));
}

// An endless run of continuation lines, or one endless line, is given up on as soon as the limit
// is passed: the reader does not wait for an end that never comes.
TEST(SmtpReplyReader, GivesUpOnAReplyPastTheLimit) {
  // The three shapes are endless 66-byte continuation lines, one endless final line after "250 ",
  // and an endless line with no code, which reports code 0.
  const struct {
    std::string opening, repeated;
    int code;
  } cases[] = {
      {"", "250-" + std::string(60, 'x') + "\r\n", 250},
      {"250 ", std::string(100, 'x'), 250},
      {"", std::string(100, 'x'), 0},
  };
  for (const auto& c : cases) {
    SmtpReplyReader reader;
    reader.feed(c.opening);
    std::size_t fed = c.opening.size();
    std::optional<SmtpReply> reply;
    // The 2x bound stops the loop if the reader never gives up. Giving up must happen in the piece
    // that passes the limit, which the two fed checks below confine.
    while (!(reply = reader.take()) && fed <= 2 * max_smtp_reply_bytes) {
      reader.feed(c.repeated);
      fed += c.repeated.size();
    }
    ASSERT_TRUE(reply) << c.repeated;
    EXPECT_GT(fed, max_smtp_reply_bytes);
    EXPECT_LE(fed, max_smtp_reply_bytes + c.repeated.size());
    EXPECT_TRUE(reply->malformed);
    EXPECT_EQ(reply->code, c.code);
    EXPECT_EQ(reply->text.size(), max_smtp_reply_bytes);
  }
}

// positive_completion accepts every 2yz code in the list, and each other step accepts one code. A
// malformed reply is refused whatever its code.
TEST(ReplyVerdict, EachStepAcceptsOnlyItsCode) {
  const struct {
    ReplyExpectation expectation;
    std::vector<int> accepted;
  } steps[] = {
      {ReplyExpectation::positive_completion, {200, 220, 221, 235, 250, 251, 299}},
      {ReplyExpectation::start_mail_input, {354}},
      {ReplyExpectation::service_ready, {220}},
      {ReplyExpectation::auth_continue, {334}},
      {ReplyExpectation::auth_success, {235}},
  };
  const int codes[] = {0,   150, 199, 200, 220, 221, 235, 250, 251, 299, 300,
                       334, 354, 399, 421, 451, 500, 554, 599, 600, 999};
  for (const auto& step : steps) {
    for (int code : codes) {
      bool expected =
          std::find(step.accepted.begin(), step.accepted.end(), code) != step.accepted.end();
      SmtpReply reply{code, false, std::to_string(code) + " text\r\n"};
      EXPECT_EQ(reply_meets(reply, step.expectation), expected)
          << code << " for " << static_cast<int>(step.expectation);
      reply.malformed = true;
      EXPECT_FALSE(reply_meets(reply, step.expectation)) << code;
    }
  }
}

// The CRLF between lines becomes a space and the final CRLF is dropped. ESC, BEL, DEL, NUL and a
// lone CR or LF each become '?'. Tabs and bytes above 0x7f are kept as they are, and text without
// a final CRLF is kept unchanged.
TEST(ReplyOneLine, JoinsLinesAndDefusesControlBytes) {
  const struct {
    std::string text, line;
  } cases[] = {
      {"451 4.7.1 Greylisted, please try again later\r\n",
       "451 4.7.1 Greylisted, please try again later"},
      {"550-5.1.1 no such user\r\n550-see the help\r\n550 5.1.1 bye\r\n",
       "550-5.1.1 no such user 550-see the help 550 5.1.1 bye"},
      {"554 \x1b]0;owned\x07\x1b[2J\tgone\x7f\r\n", "554 ?]0;owned??[2J\tgone?"},
      {std::string("554 a\0b\rc\nd\r\n", 13), "554 a?b?c?d"},
      {"554 caf\xc3\xa9 \x82\xa0\r\n", "554 caf\xc3\xa9 \x82\xa0"},
      {"250-\r\n250 x\r\n", "250- 250 x"},
      {"\r\n\r\n", " "},
      {"250-cut off in the mid", "250-cut off in the mid"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(reply_one_line(c.text), c.line) << c.text;
}

}  // namespace
