/*
 * Tests the connection layer against a fake server running in this process. Texts given to
 * send_text wait until a reply is read and then leave in one write, large texts keep their order,
 * and debug mode prints each send and each received piece to standard output. reply_text_of keeps
 * the visible bytes after a reply's code, and connect_to_first passes over addresses that refuse.
 * Each fixture test connects, drives sends and read_reply, and disconnects before server.finish()
 * so the script can see the close; TearDown disconnects again for a test that stopped early.
 */
#include "net/line_io.h"

#include <gtest/gtest.h>

#include "support/fake_server.h"

namespace {

// Connects to the server in this process.
class LineIoTest : public testing::Test {
 protected:
  // Starts from a fresh Connection so no socket or trace flag from an earlier connect carries
  // over, and sets trace before open_connection is called.
  void connect(FakeServer& server, bool debug) {
    connection_ = Connection{};
    connection_.trace = debug;
    open_connection(connection_, {"127.0.0.1", server.port(), ResultCode::connect_failed});
  }
  Connection& connection() { return connection_; }
  // The server finishes once the client has closed.
  void disconnect() { connection_ = Connection{}; }
  // Runs even after a failed assertion, so the socket is closed and a server still running its
  // script sees the client go.
  void TearDown() override { disconnect(); }

  Connection connection_;
};

// The server records a single read holding both commands, so the first send_text cannot have
// reached the socket on its own before read_reply.
TEST_F(LineIoTest, TextsWaitUntilAReplyIsReadAndLeaveInOneWrite) {
  FakeServer server(Script().read_line().read_line().send("250 ok\r\n"));
  connect(server, false);
  send_text(connection(), "MAIL FROM:<a@example.com>\r\n");
  send_text(connection(), "RCPT TO:<b@example.com>\r\n");
  read_reply(connection(), ReplyExpectation::positive_completion);
  disconnect();
  const FakeServerRecord& record = server.finish();
  ASSERT_EQ(record.reads.size(), 1u);
  EXPECT_EQ(record.reads[0], "MAIL FROM:<a@example.com>\r\nRCPT TO:<b@example.com>\r\n");
}

// A 200000-byte text sits between two short ones; the server must receive all three, in the order
// they were sent.
TEST_F(LineIoTest, LargeTextsKeepTheirPlaceBetweenGatheredOnes) {
  std::string block(200000, 'x');
  block += "\r\n";
  FakeServer server(Script().read_line().read_line().read_line().send("250 ok\r\n"));
  connect(server, false);
  send_text(connection(), "first\r\n");
  send_text(connection(), block);
  send_text(connection(), "last\r\n");
  read_reply(connection(), ReplyExpectation::positive_completion);
  disconnect();
  EXPECT_EQ(server.received(), "first\r\n" + block + "last\r\n");
}

// An empty send still prints its "Send: " prefix. The reply arrives in two pieces of 5 and 3
// bytes, and only the first, which holds no CRLF, is followed by "Waiting CRLF".
TEST_F(LineIoTest, TracesEachCallAndEachPieceInDebugMode) {
  FakeServer server(Script().read_line().send_pieces({"250 o", "k\r\n"}));
  connect(server, true);
  // Capture begins after connect, so only the two sends and the read appear in the expected text.
  testing::internal::CaptureStdout();
  send_text(connection(), "");
  send_text(connection(), "NOOP\r\n");
  Reply reply = read_reply(connection(), ReplyExpectation::positive_completion);
  disconnect();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Send: Send: NOOP\r\nRecv:[5 bytes] 250 oWaiting CRLF\nRecv:[3 bytes] k\r\n");
  // The reply's text has its code, the space and the CRLF removed: "250 ok\r\n" gives "ok".
  EXPECT_EQ(reply.text, "ok");
}

// The cases show the rules. The first three bytes are dropped, and spaces and \x1f are skipped. A
// tab, a CR or a byte above 0x7f ends the text, so the second line of a multi-line reply is
// ignored. DEL is kept, and a reply shorter than a code gives empty text.
TEST(ReplyText, KeepsVisibleBytesAfterTheCode) {
  const struct {
    std::string reply, text;
  } cases[] = {
      {"334 PDQ1Njc4OTAx\r\n", "PDQ1Njc4OTAx"},
      {"250-SIZE 1000\r\n250 OK\r\n", "-SIZE1000"},
      {"220 a\x1f"
       "b c\td\r\n",
       "abc"},
      {"220 x\x80y\r\n", "x"},
      {"220 \x7f!\r\n", "\x7f!"},
      {"25\r\n", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reply_text_of(c.reply), c.text) << c.reply;
  }
}

}  // namespace

// A name may resolve to an address where nothing listens before the one that serves: each is
// tried in the resolver's order until one connects.
TEST(ConnectToFirst, PassesOverAddressesThatRefuse) {
  FakeServer server(Script().send("220 ready\r\n"));
  // The cast narrows the int port to the 16-bit field that parse_address_literal takes.
  std::optional<SocketAddress> unused =
      parse_address_literal("127.0.0.1", static_cast<std::uint16_t>(unused_loopback_port()));
  std::optional<SocketAddress> serving =
      parse_address_literal("127.0.0.1", static_cast<std::uint16_t>(server.port()));
  ASSERT_TRUE(unused && serving);
  // The refusing address comes first in the list, so success here means the refusal did not end
  // the attempt.
  ConnectResult result = connect_to_first({*unused, *serving}, 2000);
  ASSERT_EQ(result.failure, ConnectFailure::none);
  SocketHandle socket(result.socket);
  char greeting[16] = {};
  // 11 is the length of "220 ready\r\n". The buffer is zero-filled and longer than that, so the
  // std::string built from it ends at the first zero.
  EXPECT_EQ(socket_receive(socket.get(), greeting, sizeof greeting), 11);
  EXPECT_EQ(std::string(greeting), "220 ready\r\n");

  // A list that holds only a refusing address, or holds nothing, gives failed rather than none.
  EXPECT_EQ(connect_to_first({*unused}, 2000).failure, ConnectFailure::failed);
  EXPECT_EQ(connect_to_first({}, 2000).failure, ConnectFailure::failed);
}
