/*
 * Tests Pop3StatusReader. The reader gathers bytes fed in any pieces and hands out one status per
 * CRLF-ended line, with the whole line kept. A status is ok only when the line begins with "+OK"
 * in capitals at its first byte. statuses_of drains take() after each feed, so a test sees every
 * status its pieces complete. holds_bytes reports whether an unfinished line is waiting. A line
 * that grows past max_pop3_status_bytes comes back as a status that is not ok.
 */
#include "net/pop3_status.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// take() is called until it gives nothing, because one piece can complete several lines.
std::vector<Pop3Status> statuses_of(const std::vector<std::string>& pieces) {
  Pop3StatusReader reader;
  std::vector<Pop3Status> statuses;
  for (const std::string& piece : pieces) {
    reader.feed(piece);
    while (std::optional<Pop3Status> status = reader.take()) statuses.push_back(*status);
  }
  return statuses;
}

TEST(Pop3StatusReader, JudgesTheWholeLine) {
  const struct {
    std::string line;
    bool ok;
  } cases[] = {
      {"+OK POP3 ready <1896.697170952@dbc.mtview.ca.us>\r\n", true},
      {"+OK\r\n", true},
      {"-ERR no such mailbox\r\n", false},
      {"+ok lower case\r\n", false},
      {" +OK leading blank\r\n", false},
      {"+O\r\n", false},
      {"\r\n", false},
  };
  for (const auto& c : cases) {
    std::vector<Pop3Status> statuses = statuses_of({c.line});
    ASSERT_EQ(statuses.size(), 1u) << c.line;
    EXPECT_EQ(statuses[0].ok, c.ok) << c.line;
    // The status line is kept whole, CRLF included, whatever the verdict.
    EXPECT_EQ(statuses[0].line, c.line);
  }
}

// Both cut points run over 0..48 for this 48-byte stream, empty pieces included. That makes 1225
// splits, and each must give the same two statuses.
TEST(Pop3StatusReader, AnySplitGivesTheSameLines) {
  const std::string stream = "+OK ready <1.2@example.com>\r\n-ERR bad password\r\n";
  for (std::size_t first = 0; first <= stream.size(); ++first) {
    for (std::size_t second = first; second <= stream.size(); ++second) {
      std::vector<Pop3Status> statuses = statuses_of(
          {stream.substr(0, first), stream.substr(first, second - first), stream.substr(second)});
      ASSERT_EQ(statuses.size(), 2u) << first << " " << second;
      EXPECT_TRUE(statuses[0].ok);
      EXPECT_EQ(statuses[0].line, "+OK ready <1.2@example.com>\r\n");
      EXPECT_FALSE(statuses[1].ok);
      EXPECT_EQ(statuses[1].line, "-ERR bad password\r\n");
    }
  }
}

// Neither "+O" nor "+OK" decides anything on its own; no status is given until the CRLF is
// complete.
TEST(Pop3StatusReader, AFirstPieceDecidesNothing) {
  Pop3StatusReader reader;
  reader.feed("+O");
  EXPECT_FALSE(reader.take());
  reader.feed("K");
  EXPECT_FALSE(reader.take());
  reader.feed(" hello\r");
  // A CR alone does not end the line; the bytes stay held until the LF arrives.
  EXPECT_FALSE(reader.take());
  EXPECT_TRUE(reader.holds_bytes());
  reader.feed("\n");
  std::optional<Pop3Status> status = reader.take();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->ok);
  EXPECT_EQ(status->line, "+OK hello\r\n");
  EXPECT_FALSE(reader.holds_bytes());
}

// The test feeds 1000-byte pieces of an unended line. The reader must give up within one piece
// past the limit and hand back a status that is not ok, cut to exactly max_pop3_status_bytes.
TEST(Pop3StatusReader, GivesUpOnALinePastTheLimit) {
  Pop3StatusReader reader;
  reader.feed("+OK ");
  std::size_t fed = 4;
  std::optional<Pop3Status> status;
  const std::string piece(1000, 'x');
  // The 2x bound ends the loop if the reader never gives up, so the test fails instead of hanging.
  while (!(status = reader.take()) && fed <= 2 * max_pop3_status_bytes) {
    reader.feed(piece);
    fed += piece.size();
  }
  ASSERT_TRUE(status);
  EXPECT_LE(fed, max_pop3_status_bytes + piece.size());
  EXPECT_FALSE(status->ok);
  EXPECT_EQ(status->line.size(), max_pop3_status_bytes);
}

}  // namespace
