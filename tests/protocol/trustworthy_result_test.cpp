// The result code tells the truth: a reply that does not say the message was taken never ends in
// 0, and no wait lasts longer than the time limit.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/orvel_smtp.h"
#include "support/temp_dir.h"

namespace {

// A plain send with -f and -s options and one recipient, so each scripted dialogue runs through
// MAIL, RCPT and DATA.
const std::vector<std::string> send_args = {"-ftaro@example.com", "-sHello", "hanako@example.com"};
const char* const handling_error = "メールサーバハンドリングエラー。";

// Appends to `script` the greeting and the replies to identification, MAIL, RCPT and DATA, leaving
// it where the client sends the message; callers go on with answer_data, read_line or pause.
Script until_data(Script script) {
  return script.send("220 ready\r\n")
      .answer("250 hello\r\n")
      .answer("250 sender ok\r\n")
      .answer("250 recipient ok\r\n")
      .answer("354 go ahead\r\n");
}

// Whatever the server says to the end of data, only a 2yz reply is a delivery.
TEST(WholeReplies, OnlyATwoHundredReplyToTheEndOfDataIsADelivery) {
  // Each case pairs a reply to the end of data with the server code failure_lines must report, 0
  // where the reply does not begin with a readable code; the multi-line case reports 250, its
  // first line's code, even though its last line says 554.
  const struct {
    std::string reply;
    int server_code;
  } cases[] = {
      {" 554 rejected\r\n", 0},
      {std::string("\0554 rejected\r\n", 14), 0},
      {"150 odd\r\n", 150},
      {"354 again\r\n", 354},
      {"-25\r\n", 0},
      {"2x0 ok\r\n", 0},
      {"\r\n", 0},
      {"250-first\r\n554 then no\r\n", 250},
  };
  // The pause after the reply holds the connection open, so the exit status comes from how the
  // reply was read; every case must end with 11, never 0.
  for (const auto& c : cases) {
    Script script = until_data(Script()).answer_data(c.reply).pause(300);
    SmtpExchange exchange = run_orvel_against(script, send_args);
    EXPECT_EQ(exchange.orvel.exit_status, 11) << c.reply;
    EXPECT_EQ(exchange.orvel.out, failure_lines(11, handling_error, c.server_code)) << c.reply;
  }
}

// A multi-line 250 to RCPT in separate segments once put the reader out of step: DATA took the
// continuation, the end of data took the 250, and the 554 that followed went to QUIT.
TEST(WholeReplies, SegmentedMultiLineRepliesKeepTheDialogueInStep) {
  // The RCPT reply is sent as two separate writes, so the client must gather both lines before
  // sending DATA; taking only the first would leave every later reply one step behind.
  Script script;
  script.send("220 ready\r\n")
      .answer("250 hello\r\n")
      .answer("250 sender ok\r\n")
      .read_line()
      .send_pieces({"250-recipient\r\n", "250 ok\r\n"})
      .answer("354 go ahead\r\n")
      .answer_data("554 5.7.1 message refused\r\n")
      .pause(300);
  SmtpExchange exchange = run_orvel_against(script, send_args);
  // Status 11 with code 554 and the reply text on stderr show the 554 was matched to the end of
  // data and not shifted onto QUIT.
  EXPECT_EQ(exchange.orvel.exit_status, 11);
  EXPECT_EQ(exchange.orvel.out, failure_lines(11, handling_error, 554));
  EXPECT_EQ(exchange.orvel.err, "554 5.7.1 message refused\n");
}

TEST(WholeReplies, AnEndlessContinuationIsMalformed) {
  std::string lines;
  // 2000 lines of 4 + 60 + 2 = 66 bytes, 132,000 bytes in all, with no final line; the client must
  // stop reading and end with 11.
  for (int i = 0; i < 2000; ++i) lines += "250-" + std::string(60, 'x') + "\r\n";
  Script script = until_data(Script()).answer_data(lines).pause(500);
  SmtpExchange exchange = run_orvel_against(script, send_args);
  EXPECT_EQ(exchange.orvel.exit_status, 11);
}

TEST(TimeLimits, AStalledServerEndsTheRunWithinTheLimit) {
  // The cases stall in three places: silence from the start, a greeting sent a byte at a time 400
  // ms apart that never ends its line, and silence after the message has been sent.
  const struct {
    const char* name;
    Script script;
    int code;
    std::string err;
  } cases[] = {
      {"no greeting", Script().pause(4000), 10, "orvel: no reply from the server within 1 s\n"},
      {"greeting dribbled", Script().send_pieces({"2", "2", "0", " ", "r"}, 400).pause(3000), 10,
       "orvel: no reply from the server within 1 s\n"},
      {"no reply to the end of data", until_data(Script()).read_line().pause(4000), 10,
       "orvel: no reply from the server within 1 s\n"},
  };
  for (const auto& c : cases) {
    SmtpRunOptions options;
    // SMTP_TIME_OUT=1 sets a 1 s limit, well under each pause of 3000 to 4000 ms, so the run ends
    // on the limit and not on the server closing.
    options.extra_settings = "SMTP_TIME_OUT=1\n";
    SmtpExchange exchange = run_orvel_against(c.script, send_args, options);
    EXPECT_EQ(exchange.orvel.exit_status, c.code) << c.name;
    EXPECT_EQ(exchange.orvel.out, failure_lines(c.code, "メールサーバからの受信エラー。"))
        << c.name;
    EXPECT_EQ(exchange.orvel.err, c.err) << c.name;
  }
}

// A connect to the port of FullListenQueue gets no answer, so only the 1 s connect limit can end
// it, with status 8 and a message naming host and limit.
TEST(TimeLimits, AConnectThatIsNeverAnsweredEndsWithEight) {
  FullListenQueue queue;
  TempDir dir;
  dir.write_file("orvel.ini",
                 "[SMTP]\nSMTP_PORT=" + std::to_string(queue.port()) + "\nSMTP_TIME_OUT=1\n");
  // The 10000 ms run timeout leaves ample room beyond the 1 s limit being tested.
  OrvelResult result = run_orvel({.args = {"-h127.0.0.1", "-fa@example.com", "b@example.com"},
                                  .cwd = dir.path(),
                                  .timeout_ms = 10000});
  EXPECT_EQ(result.exit_status, 8);
  EXPECT_EQ(result.out, failure_lines(8, "メールサーバとのコネクションエラー。"));
  EXPECT_EQ(result.err, "orvel: connecting to 127.0.0.1 timed out after 1 s\n");
}

// The fake server accepts and then says nothing for 4 s; with SSL_USE=1 the client starts the
// handshake at once, and the 1 s limit must end it with 24.
TEST(TimeLimits, ASilentTlsServerEndsTheHandshakeWith24) {
  FakeServer server(Script().pause(4000));
  TempDir dir;
  dir.write_file("orvel.ini", "[SMTP]\nSMTP_TIME_OUT=1\n[SSL]\nSSL_USE=1\nSMTPS_PORT=" +
                                  std::to_string(server.port()) + "\n");
  OrvelResult result = run_orvel({.args = {"-h127.0.0.1", "-fa@example.com", "b@example.com"},
                                  .cwd = dir.path(),
                                  .timeout_ms = 10000});
  EXPECT_EQ(result.exit_status, 24);
  EXPECT_EQ(result.out, failure_lines(24, "SSL接続またはハンドリングエラーです。"));
  EXPECT_EQ(result.err, "orvel: the TLS handshake timed out after 1 s\n");
}

TEST(TimeLimits, AServerThatStopsReadingEndsTheWriteWithNine) {
  TempDir dir;
  // The attachment is forty million bytes, so the client is still writing the message when the
  // server stops reading.
  std::string attachment = dir.write_file("big.bin", std::string(40'000'000, 'x'));
  SmtpRunOptions options;
  options.extra_settings = "SMTP_TIME_OUT=1\n";
  // TMP points into the test folder, where the client may stage files.
  options.env = {{"TMP", dir.path()}};
  // After DATA the server reads nothing more, so the message fills the socket buffers and stalls.
  SmtpExchange exchange =
      run_orvel_against(until_data(Script()).pause(8000),
                        {"-a" + attachment, "-fa@b.example", "c@d.example"}, options);
  // Status 9 is the send error, unlike the 10 of the receive limits above: this stall happens
  // while writing.
  EXPECT_EQ(exchange.orvel.exit_status, 9);
  EXPECT_EQ(exchange.orvel.out, failure_lines(9, "メールサーバへの送信エラー。"));
  EXPECT_EQ(exchange.orvel.err, "orvel: the server took no data for 1 s\n");
}

TEST(Addresses, DeliversOverIpv6LoopbackWithAndWithoutBrackets) {
  // Both the bare address and the bracketed form must reach the server on ::1; the script answers
  // through to 221 so each run can end with 0.
  for (const char* host : {"-h::1", "-h[::1]"}) {
    FakeServerOptions server_options;
    server_options.ipv6_loopback = true;
    Script script = until_data(Script()).answer_data("250 queued\r\n").answer("221 bye\r\n");
    FakeServer server(script, server_options);
    // Machines without an IPv6 loopback skip the test instead of failing it.
    if (!server.listening()) GTEST_SKIP() << "no IPv6 loopback on this machine";
    TempDir dir;
    dir.write_file("orvel.ini", "[SMTP]\nSMTP_PORT=" + std::to_string(server.port()) + "\n");
    OrvelResult result =
        run_orvel({.args = {host, "-fa@example.com", "b@example.com"}, .cwd = dir.path()});
    EXPECT_EQ(result.exit_status, 0) << host << result.out;
    // A dialogue starting with EHLO shows the client really reached the fake server.
    EXPECT_TRUE(server.finish().received.starts_with("EHLO ")) << host;
  }
}

// A FIFO and /dev/zero are not regular files: reading the first waits for a writer and the second
// never ends. Given with -a each must end with 3, with -F with 2, and the folder listing must show
// only the FIFO afterwards.
TEST(LocalFiles, OnlyRegularFilesAreTakenAndAtOnce) {
  TempDir dir;
  std::string fifo = dir.path() + "/fifo";
  // The test cannot go on without the FIFO, so a failed mkfifo stops it here.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string arg;
    int code;
  } cases[] = {
      {"-a" + fifo, 3},
      {"-a/dev/zero", 3},
      {"-F" + fifo, 2},
      {"-F/dev/zero", 2},
  };
  for (const auto& c : cases) {
    OrvelResult result = run_orvel({.args = {c.arg, "-h127.0.0.1", "b@example.com"},
                                    .env = {{"TMP", dir.path()}},
                                    .cwd = dir.path(),
                                    .timeout_ms = 10000});
    EXPECT_EQ(result.exit_status, c.code) << c.arg;
  }
  EXPECT_EQ(dir.list(), "fifo") << "nothing staged";
}

TEST(LocalFiles, AQuoteInAFileNameCannotAddParameters) {
  TempDir dir;
  // The name holds double quotes and a second `name=` parameter.
  std::string name = "a.txt\"; name=\"evil.exe";
  dir.write_file(name, "x");
  Script script = until_data(Script()).answer_data("250 queued\r\n").answer("221 bye\r\n");
  SmtpRunOptions options;
  options.env = {{"TMP", dir.path()}};
  SmtpExchange exchange = run_orvel_against(
      script, {"-a" + dir.path() + "/" + name, "-fa@b.example", "c@d.example"}, options);
  EXPECT_EQ(exchange.orvel.exit_status, 0);
  // Each inner quote must reach the server escaped with a backslash, so the whole name stays one
  // quoted value in the Content-Type line.
  EXPECT_NE(
      exchange.server.received.find(
          "Content-Type: application/octet-stream; name=\"a.txt\\\"; name=\\\"evil.exe\"\r\n"),
      std::string::npos)
      << exchange.server.received;
  // The filename parameter must carry the same escaping as the name parameter.
  EXPECT_NE(exchange.server.received.find(" filename=\"a.txt\\\"; name=\\\"evil.exe\"\r\n"),
            std::string::npos);
}

}  // namespace
