// SMTP over SSL and STARTTLS end to end, against fake servers that speak TLS with certificates of
// the test CA.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/orvel_smtp.h"
#include "support/orvel_tls.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;

const std::vector<std::string> send_args = {"-ftaro@example.com", "-sHello", "hanako@example.com"};
const std::vector<std::string> debug_args = {"-d", "-ftaro@example.com", "-sHello",
                                             "hanako@example.com"};
const char* const tls_error = "SSL接続またはハンドリングエラーです。";
const char* const handshake_traces =
    "SSL connection using TLS_AES_128_GCM_SHA256 - TLSv1.3\n"
    "X509 subject_name: /O=ORVEL tests/CN=localhost\n"
    "X509 issuer_name: /O=ORVEL tests/CN=ORVEL Test CA\n";

std::string delivery_after_identification() {
  return "MAIL FROM:<taro@example.com>\r\nRCPT TO:<hanako@example.com>\r\nDATA\r\n" +
         plain_header() + "\r\n\r\n.\r\nQUIT\r\n";
}

// Greeting, plain EHLO, STARTTLS answered with `reply`.
Script starttls_opening(const std::string& reply) {
  Script script;
  script.send("220 fake.example ESMTP ready\r\n")
      .answer("250-fake.example\r\n250 STARTTLS\r\n")
      .answer(reply);
  return script;
}

SecuredRunOptions smtps_server(TlsServerOptions tls = {}) {
  SecuredRunOptions options;
  options.smtp_server.initial_upgrade = tls_upgrade(std::move(tls));
  return options;
}

TEST(SmtpTls, SmtpsHandshakesBeforeTheGreetingAndDelivers) {
  Script script;
  script.send("220 fake.example ESMTP ready\r\n").answer("250 hello\r\n");
  SecuredExchange exchange =
      run_orvel_secured(accept_one_message(script), debug_args, smtps_server());
  EXPECT_EQ(exchange.orvel.exit_status, 0);
  EXPECT_EQ(exchange.orvel.err, "");
  EXPECT_THAT(exchange.orvel.out,
              StartsWith(std::string(handshake_traces) +
                         "Recv:[30 bytes] 220 fake.example ESMTP ready\r\nSend: " + ehlo_line()));
  EXPECT_EQ(mask_times(exchange.smtp.received), ehlo_line() + delivery_after_identification());
  EXPECT_TRUE(exchange.smtp.client_closed);
}

TEST(SmtpTls, StarttlsIdentifiesInPlainTextThenAgainOverTls) {
  TlsServerOptions tls;
  Script script = starttls_opening("220 go ahead\r\n");
  script.upgrade(tls_upgrade(tls)).answer("250 hello again\r\n");
  SecuredRunOptions options;
  options.smtp = SmtpSecurity::starttls;
  SecuredExchange exchange = run_orvel_secured(accept_one_message(script), debug_args, options);
  EXPECT_EQ(exchange.orvel.exit_status, 0);
  EXPECT_TRUE(tls.seen->handshake_done);
  EXPECT_EQ(mask_times(exchange.smtp.received),
            ehlo_line() + "STARTTLS\r\n" + ehlo_line() + delivery_after_identification());
  const std::string& out = exchange.orvel.out;
  EXPECT_THAT(out, HasSubstr("Send: STARTTLS\r\nRecv:[14 bytes] 220 go ahead\r\n" +
                             std::string(handshake_traces) + "Send: " + ehlo_line() +
                             "Recv:[17 bytes] 250 hello again\r\n"));
}

TEST(SmtpTls, StarttlsRefusedEndsWith11BeforeAnyTls) {
  Script script = starttls_opening("454 TLS not available\r\n");
  SecuredRunOptions options;
  options.smtp = SmtpSecurity::starttls;
  SecuredExchange exchange = run_orvel_secured(script, send_args, options);
  EXPECT_EQ(exchange.orvel.exit_status, 11);
  EXPECT_EQ(exchange.orvel.out, failure_lines(11, "メールサーバハンドリングエラー。", 454));
  EXPECT_EQ(exchange.orvel.err, "454 TLS not available\n");
  EXPECT_EQ(exchange.smtp.received, ehlo_line() + "STARTTLS\r\n");
  EXPECT_TRUE(exchange.smtp.client_closed);
}

// Plain lines slipped in after the STARTTLS reply must never pass for replies protected by TLS.
TEST(SmtpTls, PlainLinesAfterTheStarttlsReplyAreNeverTakenForTlsReplies) {
  // In the same write as the reply: read with it, as one piece in plain text, and dropped.
  TlsServerOptions tls;
  Script together = starttls_opening("220 go ahead\r\n250 injected\r\n");
  together.upgrade(tls_upgrade(tls)).answer("250 hello again\r\n");
  SecuredRunOptions options;
  options.smtp = SmtpSecurity::starttls;
  SecuredExchange exchange = run_orvel_secured(accept_one_message(together), debug_args, options);
  EXPECT_EQ(exchange.orvel.exit_status, 0);
  EXPECT_THAT(exchange.orvel.out, HasSubstr("Recv:[28 bytes] 220 go ahead\r\n250 injected\r\n" +
                                            std::string(handshake_traces) + "Send: " + ehlo_line() +
                                            "Recv:[17 bytes] 250 hello again\r\n"));
  EXPECT_EQ(mask_times(exchange.smtp.received),
            ehlo_line() + "STARTTLS\r\n" + ehlo_line() + delivery_after_identification());

  // Arriving after it: the bytes meet the handshake, which fails.
  Script later = starttls_opening("220 go ahead\r\n");
  later.pause(200).send("250 injected\r\n").upgrade(tls_upgrade()).answer("250 hello again\r\n");
  exchange = run_orvel_secured(later, send_args, options);
  EXPECT_EQ(exchange.orvel.exit_status, 24);
  EXPECT_EQ(exchange.orvel.out, failure_lines(24, tls_error));
  EXPECT_THAT(exchange.orvel.err, HasSubstr("SSL routines"));
  EXPECT_EQ(exchange.smtp.received, ehlo_line() + "STARTTLS\r\n");
}

TEST(SmtpTls, SmtpsAgainstAPlainServerFailsTheHandshake) {
  Script script;
  script.send("220 plain.example ESMTP ready\r\n").answer("250 hello\r\n");
  SecuredExchange exchange = run_orvel_secured(script, send_args, SecuredRunOptions{});
  EXPECT_EQ(exchange.orvel.exit_status, 24);
  EXPECT_EQ(exchange.orvel.out, failure_lines(24, tls_error));
  EXPECT_THAT(exchange.orvel.err, HasSubstr(":error:"));
  EXPECT_THAT(exchange.orvel.err, HasSubstr("SSL routines"));
}

// Only the reply to QUIT may give way to a clean TLS close: in place of the reply to the end of
// the data it would report a message the server never confirmed as sent.
TEST(SmtpTls, OrderlyTlsCloseInsteadOfTheDataReplyIsAReceiveError) {
  Script script;
  script.send("220 fake.example ESMTP ready\r\n")
      .answer("250 hello\r\n")
      .answer("250 sender ok\r\n")
      .answer("250 recipient ok\r\n")
      .answer("354 go ahead\r\n")
      .answer_data("")
      .close();
  SecuredExchange exchange = run_orvel_secured(script, send_args, smtps_server());
  EXPECT_EQ(exchange.orvel.exit_status, 10);
  EXPECT_EQ(exchange.orvel.out, failure_lines(10, "メールサーバからの受信エラー。"));
  std::string received = mask_times(exchange.smtp.received);
  EXPECT_EQ(received.find("QUIT"), std::string::npos) << received;
}

// A clean TLS close where the reply to QUIT should begin counts as an empty, accepted reply; any
// other close is a receive error.
TEST(SmtpTls, OrderlyTlsCloseBeforeTheQuitReplyIsAnEmptyReply) {
  const struct {
    const char* name;
    SmtpSecurity security;
    std::string before_close;  // what the server writes instead of the reply to QUIT
    int exit_status;
  } cases[] = {
      {"TLS close before the reply", SmtpSecurity::smtps, "", 0},
      {"TLS close inside the reply", SmtpSecurity::smtps, "221 by", 10},
      {"plain close before the reply", SmtpSecurity::plain, "", 10},
  };
  for (const auto& c : cases) {
    Script script;
    script.send("220 fake.example ESMTP ready\r\n")
        .answer("250 hello\r\n")
        .answer("250 sender ok\r\n")
        .answer("250 recipient ok\r\n")
        .answer("354 go ahead\r\n")
        .answer_data("250 queued\r\n")
        .read_line()
        .send(c.before_close)
        .close();
    SecuredRunOptions options = smtps_server();
    if (c.security == SmtpSecurity::plain) options = SecuredRunOptions{.smtp = SmtpSecurity::plain};
    SecuredExchange exchange = run_orvel_secured(script, send_args, options);
    EXPECT_EQ(exchange.orvel.exit_status, c.exit_status) << c.name;
    EXPECT_EQ(exchange.orvel.out,
              c.exit_status == 0 ? "" : failure_lines(10, "メールサーバからの受信エラー。"))
        << c.name;
    EXPECT_EQ(mask_times(exchange.smtp.received), ehlo_line() + delivery_after_identification())
        << c.name;
  }
}

}  // namespace
