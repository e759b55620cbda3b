// How orvel reads replies and identifies itself, seen from the server and on standard output.
#include <gtest/gtest.h>

#include "platform/sockets.h"
#include "support/orvel_smtp.h"

namespace {

// plain_args gives a sender, a subject and one recipient; debug_args adds -d, which puts the
// Send/Recv trace on standard output.
const std::vector<std::string> plain_args = {"-ftaro@example.com", "-sHello", "hanako@example.com"};
const std::vector<std::string> debug_args = {"-d", "-ftaro@example.com", "-sHello",
                                             "hanako@example.com"};
// These are the failure texts that failure_lines builds into the expected standard output.
const char* const handling_error = "メールサーバハンドリングエラー。";
const char* const receive_error = "メールサーバからの受信エラー。";

// After the greeting and identification: the rest of an accepted delivery.
Script& accept_rest(Script& script) {
  // Five answers, one for each client step after identification: MAIL, RCPT, DATA, the message,
  // and QUIT.
  return script.answer("250 sender ok\r\n")
      .answer("250 recipient ok\r\n")
      .answer("354 go ahead\r\n")
      .answer_data("250 queued\r\n")
      .answer("221 bye\r\n");
}

// These are the exact bytes sent after EHLO or HELO in an accepted delivery. The message is
// plain_header, an empty line, and then the lone dot line that ends it.
std::string delivery_after_identification() {
  return "MAIL FROM:<taro@example.com>\r\nRCPT TO:<hanako@example.com>\r\nDATA\r\n" +
         plain_header() + "\r\n\r\n.\r\nQUIT\r\n";
}

// Only a whole 2yz reply greets; a refusal's own words go to standard error.
TEST(ReplyExchange, TheGreetingMustBeATwoHundredReply) {
  // Exit 11 is the handling error. server_code is the code that failure_lines shows: 0 when the
  // greeting does not begin with three digits, and 220 for "2200", which still fails. "220" with
  // no text is a whole greeting.
  const struct {
    std::string greeting;
    int exit_status;
    int server_code;
  } cases[] = {
      {"220 ready\r\n", 0, 0},
      {"220-first\r\n220 second\r\n", 0, 0},
      {"220\r\n", 0, 0},
      {"399 odd\r\n", 11, 399},
      {"\x80"
       "20 high byte\r\n",
       11, 0},
      {"421 busy\r\n", 11, 421},
      {"554 go away\r\n", 11, 554},
      {"Hello\r\n", 11, 0},
      {"\x7f"
       "220\r\n",
       11, 0},
      {"2200 four digits\r\n", 11, 220},
  };
  for (const auto& c : cases) {
    Script script;
    script.send(c.greeting).answer("250 hello\r\n");
    SmtpExchange exchange = run_orvel_against(accept_rest(script), plain_args);
    EXPECT_EQ(exchange.orvel.exit_status, c.exit_status) << c.greeting;
    if (c.exit_status == 0) {
      EXPECT_EQ(exchange.orvel.out, "") << c.greeting;
      EXPECT_EQ(mask_times(exchange.server.received), ehlo_line() + delivery_after_identification())
          << c.greeting;
    } else {
      EXPECT_EQ(exchange.orvel.out, failure_lines(11, handling_error, c.server_code)) << c.greeting;
      // A refused greeting ends the session before the client sends anything at all.
      EXPECT_EQ(exchange.server.received, "") << c.greeting;
    }
  }
  Script refusing;
  // The two lines of a multi-line refusal reach standard error joined by a space onto one line.
  refusing.send("554-5.7.1 not\r\n554 5.7.1 welcome\r\n");
  EXPECT_EQ(run_orvel_against(refusing, plain_args).orvel.err, "554-5.7.1 not 554 5.7.1 welcome\n");
}

// The first piece has no CRLF and is traced once with Waiting CRLF. The 550 to MAIL then ends the
// run with exit 11 and that code.
TEST(ReplyExchange, GreetingInTwoPiecesWaitsOnceForTheLineEnd) {
  Script script;
  script.send_pieces({"220 ", "ready\r\n"}).answer("250 hello\r\n").answer("550 no sender\r\n");
  SmtpExchange exchange = run_orvel_against(script, debug_args);
  EXPECT_EQ(exchange.orvel.exit_status, 11);
  EXPECT_EQ(exchange.orvel.out,
            "Recv:[4 bytes] 220 Waiting CRLF\n"
            "Recv:[7 bytes] ready\r\n"
            "Send: " +
                ehlo_line() +
                "Recv:[11 bytes] 250 hello\r\n"
                "[250 message ok!]\n"
                "Send: MAIL FROM:<taro@example.com>\r\n"
                "Recv:[15 bytes] 550 no sender\r\n" +
                failure_lines(11, handling_error, 550));
}

TEST(ReplyExchange, AReplyMayHold64KiBAndNoMore) {
  // Each line is "220-", 1018 bytes and a CRLF, 1024 in all. 63 of them plus a final "220 " line
  // of the same size make exactly 65536 bytes, which must still be accepted.
  std::string line = "220-" + std::string(1018, 'a') + "\r\n";  // 1024 bytes
  std::string longest;
  for (int i = 0; i < 63; ++i) longest += line;
  longest += "220 " + std::string(1018, 'a') + "\r\n";
  ASSERT_EQ(longest.size(), 65536u);
  Script fits;
  fits.send(longest).answer("250 hello\r\n");
  EXPECT_EQ(run_orvel_against(accept_rest(fits), plain_args).orvel.exit_status, 0);

  // A server that never ends its reply is given up on, not waited for.
  std::string never_ending;
  // 70 continuation lines come to 71680 bytes, past the limit with no final line. The pause keeps
  // the connection open, so only the limit can end the read.
  for (int i = 0; i < 70; ++i) never_ending += line;
  Script endless;
  endless.send(never_ending).pause(500);
  SmtpExchange refused = run_orvel_against(endless, plain_args);
  EXPECT_EQ(refused.orvel.exit_status, 11);
  EXPECT_EQ(refused.orvel.out, failure_lines(11, handling_error, 220));
}

TEST(ReplyExchange, CloseInTheMiddleOfAReplyIsAReceiveError) {
  Script script;
  // The close comes after part of a line, so no complete reply exists: exit 10 with the receive
  // error and no code.
  script.send("220 rea").pause(100).close();
  SmtpExchange exchange = run_orvel_against(script, plain_args);
  EXPECT_EQ(exchange.orvel.exit_status, 10);
  EXPECT_EQ(exchange.orvel.out, failure_lines(10, receive_error));
}

TEST(Identification, RefusedEhloFallsBackToHeloWithTheSameName) {
  Script script;
  // A 502 to EHLO makes the client try HELO with the same local name, and the delivery then goes
  // on.
  script.send("220 ready\r\n").answer("502 no EHLO here\r\n").answer("250 hello\r\n");
  SmtpExchange exchange = run_orvel_against(accept_rest(script), plain_args);
  std::string name = local_computer_name().name;
  EXPECT_EQ(exchange.orvel.exit_status, 0);
  EXPECT_EQ(exchange.orvel.out, "");
  EXPECT_EQ(mask_times(exchange.server.received),
            "EHLO " + name + "\r\nHELO " + name + "\r\n" + delivery_after_identification());
}

TEST(Identification, EhloReplyInPiecesWaitsForItsLineEndThenForTheFinal250) {
  // The first piece ends mid-line and the second ends only continuation lines, so each is followed
  // by "Waiting CRLF..". Only the third piece, with the final "250 " line, completes the reply.
  Script script;
  script.send("220 ready\r\n")
      .read_line()
      .send_pieces({"250-fake.exa", "mple\r\n250-SIZE 1000\r\n", "250 8BITMIME\r\n"})
      .answer("550 no sender\r\n");
  SmtpExchange exchange = run_orvel_against(script, debug_args);
  EXPECT_EQ(exchange.orvel.exit_status, 11);
  EXPECT_EQ(exchange.orvel.out,
            "Recv:[11 bytes] 220 ready\r\n"
            "Send: " +
                ehlo_line() +
                "Recv:[12 bytes] 250-fake.exaWaiting CRLF..\n"
                "Recv:[21 bytes] mple\r\n250-SIZE 1000\r\nWaiting CRLF..\n"
                "Recv:[14 bytes] 250 8BITMIME\r\n"
                "[250 message ok!]\n"
                "Send: MAIL FROM:<taro@example.com>\r\n"
                "Recv:[15 bytes] 550 no sender\r\n" +
                failure_lines(11, handling_error, 550));
}

TEST(Identification, FollowUpBeginningWith354EndsTheRunWith25) {
  Script script;
  // A continuation line of 250 is followed by a 354 line. The run ends with exit 25, and the
  // message names code 250.
  script.send("220 ready\r\n").read_line().send_pieces({"250-fake.example\r\n", "354 what\r\n"});
  SmtpExchange exchange = run_orvel_against(script, plain_args);
  EXPECT_EQ(exchange.orvel.exit_status, 25);
  EXPECT_EQ(exchange.orvel.out,
            failure_lines(25, "メールサーバハンドリングエラー。(応答コード250)"));
}

// Each form is refused with 501, each name tried as EHLO and then HELO. The names come in order:
// the local name, host.domain when a network identity exists, then the address literal of the
// local name's first resolved address. After the last refusal the client still goes on to MAIL.
TEST(Identification, AllFormsRefusedAndTheSessionGoesOn) {
  std::string name = local_computer_name().name;
  std::vector<std::string> forms = {"EHLO " + name, "HELO " + name};
  if (std::optional<NetworkIdentity> identity = network_identity()) {
    std::string full = identity->host_name + "." + identity->domain_name;
    forms.insert(forms.end(), {"EHLO " + full, "HELO " + full});
  }
  std::vector<SocketAddress> addresses = resolve_stream_addresses(name, 0);
  if (!addresses.empty()) {
    std::string literal = ehlo_address_literal(addresses.front());
    forms.insert(forms.end(), {"EHLO " + literal, "HELO " + literal});
  }
  Script script;
  script.send("220 ready\r\n");
  std::string expected;
  for (const std::string& form : forms) {
    script.answer("501 not you\r\n");
    expected += form + "\r\n";
  }
  SmtpExchange exchange = run_orvel_against(accept_rest(script), plain_args);
  EXPECT_EQ(exchange.orvel.exit_status, 0);
  EXPECT_EQ(mask_times(exchange.server.received), expected + delivery_after_identification());
}

}  // namespace
