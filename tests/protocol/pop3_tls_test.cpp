// POP before SMTP over SSL end to end: the worker's handshake, its traces, its failures and the
// time limit while TLS objects are open.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_pop3.h"
#include "support/orvel_smtp.h"
#include "support/orvel_tls.h"
#include "support/text.h"

namespace {

using testing::HasSubstr;

const std::vector<std::string> send_args = {"-ftaro@example.com", "-sHello", "hanako@example.com"};
const char* const handshake_traces =
    "SSL connection using TLS_AES_128_GCM_SHA256 - TLSv1.3\n"
    "X509 subject_name: /O=ORVEL tests/CN=localhost\n"
    "X509 issuer_name: /O=ORVEL tests/CN=ORVEL Test CA\n";

// POP before SMTP over SSL for taro, with the child trusting the test CA.
SecuredRunOptions pops(Script pop3, TlsServerOptions tls = {}, int timeout_s = 10) {
  SecuredRunOptions options;
  options.pop = std::move(pop3);
  options.pop_server.initial_upgrade = tls_upgrade(std::move(tls));
  options.pop3_settings = "POP3_USER=taro\r\nPOP3_PASS=" + stored_password("secret") +
                          "\r\nPOP3_AFTER_WAIT=0\r\nPOP3_TIME_OUT=" + std::to_string(timeout_s) +
                          "\r\n";
  for (const auto& entry : key_prefix_environment()) options.env.push_back(entry);
  return options;
}

Script accepting_smtp() {
  Script script;
  script.send("220 fake.example ESMTP ready\r\n").answer("250 hello\r\n");
  return accept_one_message(script);
}

// Both servers secured: the POP3 context is made and released by the worker, the SMTP one after
// it, and each handshake is traced before its protocol's first reply.
TEST(Pop3Tls, PopsLoginThenSmtpsDelivery) {
  SecuredRunOptions options = pops(pop3_user_pass_script());
  options.smtp_server.initial_upgrade = tls_upgrade();
  std::vector<std::string> args = send_args;
  args.push_back("-d");
  SecuredExchange exchange = run_orvel_secured(accepting_smtp(), args, options);
  EXPECT_EQ(exchange.orvel.exit_status, 0);
  EXPECT_EQ(exchange.orvel.err, "");
  EXPECT_EQ(exchange.pop.received, "USER taro\r\nPASS secret\r\nQUIT\r\n");
  EXPECT_TRUE(exchange.pop.client_closed);
  EXPECT_TRUE(exchange.smtp.client_closed);
  const std::string trace = std::string(handshake_traces) +
                            cp932("------ POP3プロトコル ------\n") +
                            "Recv:+OK POP3 ready\r\n"
                            "Send: USER taro\n"
                            "Recv:+OK user ok\r\n"
                            "Send: PASS ********\n"
                            "Recv:+OK logged in\r\n"
                            "Send: QUIT\n"
                            "Recv:+OK bye\r\n" +
                            cp932("------ SMTPプロトコル ------\n") + handshake_traces +
                            "Recv:[30 bytes] 220 fake.example ESMTP ready\r\n";
  EXPECT_EQ(exchange.orvel.out.substr(0, trace.size()), trace);
}

TEST(Pop3Tls, UntrustedPopsCertificateEndsTheRunFromTheWorker) {
  SecuredRunOptions options =
      pops(pop3_user_pass_script(), {.certificate = ServerCertificate::untrusted_issuer});
  options.smtp = SmtpSecurity::plain;
  options.smtp_server.read_timeout_ms = 500;  // never contacted
  SecuredExchange exchange = run_orvel_secured(accepting_smtp(), send_args, options);
  EXPECT_EQ(exchange.orvel.exit_status, 24);
  EXPECT_EQ(exchange.orvel.out, failure_lines(24, "SSL接続またはハンドリングエラーです。"));
  EXPECT_THAT(exchange.orvel.err, HasSubstr("certificate verify failed"));
  EXPECT_EQ(exchange.pop.received, "");
  EXPECT_EQ(exchange.smtp.failure, "no client connected");
}

// The time limit runs out while the worker holds a TLS session: during the handshake, or while
// it waits for a reply over TLS. The run ends with 19 alone, and what is open is released once.
TEST(Pop3Tls, TimeOutWithTlsObjectsOpen) {
  const struct {
    const char* name;
    bool server_speaks_tls;
  } cases[] = {
      {"stalled handshake", false},
      {"stalled reply", true},
  };
  for (const auto& c : cases) {
    Script silent_after_greeting;
    if (c.server_speaks_tls) silent_after_greeting.send("+OK POP3 ready\r\n").read_line();
    SecuredRunOptions options = pops(silent_after_greeting, {}, 1);
    if (!c.server_speaks_tls) options.pop_server.initial_upgrade = nullptr;
    options.smtp = SmtpSecurity::plain;
    options.smtp_server.read_timeout_ms = 500;
    SecuredExchange exchange = run_orvel_secured(accepting_smtp(), send_args, options);
    EXPECT_EQ(exchange.orvel.exit_status, 19) << c.name;
    EXPECT_EQ(exchange.orvel.out, failure_lines(19, "ＰＯＰ３タイムアウトエラーです。")) << c.name;
    EXPECT_EQ(exchange.orvel.err, "") << c.name;
    if (c.server_speaks_tls) {
      EXPECT_EQ(exchange.pop.received, "USER taro\r\n") << c.name;
    }
  }
}

}  // namespace
