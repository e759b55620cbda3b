// SMTP AUTH with OAuth 2.0 tokens end to end: the built orvel, the fake token endpoint over TLS and
// the fake SMTP server. The bytes the server receives, the masked trace, the stored token used
// again, and result 26 for each way a token cannot be had.
#include <gtest/gtest.h>

#include "encoding/base64.h"
#include "oauth/token_store.h"
#include "support/fake_pop3.h"
#include "support/fake_token_endpoint.h"
#include "support/orvel_smtp.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"

namespace {

// The expected AUTH line below carries this token and the configured user in base64. Each passing
// test therefore shows which token reached the server.
const std::string token = "tok-ABC123";
const std::string xoauth2_line =
    "AUTH XOAUTH2 dXNlcj10YXJvQGV4YW1wbGUuY29tAWF1dGg9QmVhcmVyIHRvay1BQkMxMjMBAQ==\r\n";
// The trace must show this fixed mask in place of the initial response, whatever that response's
// length.
const std::string masked_token = "****************************************";

// The server advertises both mechanisms, so the mechanism used depends only on SMTP_AUTH.
Script accepting_script(const std::vector<std::string>& auth_replies) {
  return smtp_script_with_auth(auth_replies, "AUTH XOAUTH2 OAUTHBEARER");
}

// The script ends after the given AUTH replies, so any command after authentication gets no reply.
Script refusing_script(const std::vector<std::string>& auth_replies) {
  Script script;
  script.send("220 fake.example ESMTP ready\r\n")
      .answer("250-fake.example\r\n250 AUTH XOAUTH2 OAUTHBEARER\r\n");
  for (const std::string& reply : auth_replies) script.answer(reply);
  return script;
}

// The [SMTP] method and user and an [OAUTH2] section for a custom provider at the endpoint.
std::string oauth_settings(int mechanism, const std::string& oauth_lines) {
  // SMTP_AUTH 4 selects XOAUTH2 and 5 selects OAUTHBEARER, as the trace test shows. Lines end in
  // CRLF like the rest of the settings file.
  return "SMTP_AUTH=" + std::to_string(mechanism) +
         "\r\nSMTP_USER=taro@example.com\r\n[OAUTH2]\r\nOAUTH2_PROVIDER=custom\r\n" + oauth_lines;
}

std::string client_credentials(const FakeTokenEndpoint& endpoint) {
  // The secret is written in its stored form, yet the endpoint must receive the plain secret,
  // which shows it is unwrapped before use.
  return "OAUTH2_GRANT=client_credentials\r\nOAUTH2_CLIENT_ID=orvel-app\r\nOAUTH2_CLIENT_SECRET=" +
         stored_password("app-secret") +
         "\r\nOAUTH2_SCOPE=smtp\r\nOAUTH2_TOKEN_URL=" + endpoint.url("/token") + "\r\n";
}

// The child must trust the test CA to reach the token endpoint over TLS.
std::vector<std::pair<std::string, std::string>> child_env() {
  auto env = trust_test_ca_env();
  for (auto& entry : key_prefix_environment()) env.push_back(entry);
  return env;
}

// orvel run in `dir` (its orvel.ini the port and `settings`) against a server playing `script`.
// `port` receives the server's port.
SmtpExchange send_in(const TempDir& dir, Script script, const std::string& settings,
                     std::vector<std::string> extra_args = {}, int* port = nullptr) {
  // The server is started before the settings file is written, because its port goes into
  // SMTP_PORT.
  FakeServer server(std::move(script));
  if (port) *port = server.port();
  dir.write_file("orvel.ini",
                 "[SMTP]\r\nSMTP_PORT=" + std::to_string(server.port()) + "\r\n" + settings);
  std::vector<std::string> args = {"-ftaro@example.com", "-sHello", "hanako@example.com",
                                   "-h127.0.0.1"};
  // Extra options go in front of the fixed arguments.
  args.insert(args.begin(), extra_args.begin(), extra_args.end());
  SmtpExchange exchange;
  exchange.orvel = run_orvel({.args = args, .env = child_env(), .cwd = dir.path()});
  exchange.server = server.finish();
  return exchange;
}

// orvel run where no token can be had: it must end before it connects anywhere.
OrvelResult run_without_token(const TempDir& dir, const std::string& settings) {
  // Nothing listens on this port, so a run that tried to connect after all would fail in a
  // different way.
  dir.write_file("orvel.ini", "[SMTP]\r\nSMTP_PORT=" + std::to_string(unused_loopback_port()) +
                                  "\r\n" + settings);
  return run_orvel({.args = {"-ftaro@example.com", "-sHello", "hanako@example.com", "-h127.0.0.1"},
                    .env = child_env(),
                    .cwd = dir.path()});
}

// The line after EHLO up to MAIL FROM.
std::string auth_lines(const std::string& received) {
  // Received text starts with the EHLO line. If MAIL FROM never came, find gives npos and substr
  // returns the rest of the text.
  std::size_t start = ehlo_line().size();
  return received.substr(start, received.find("MAIL FROM:") - start);
}

std::string decoded_initial_response(const std::string& line, const std::string& command) {
  EXPECT_EQ(line.rfind(command, 0), 0u) << line;
  // The command prefix and the trailing CRLF (2 bytes) are cut off. value_or turns bad base64 into
  // a visible mismatch instead of an exception.
  std::string encoded = line.substr(command.size(), line.size() - command.size() - 2);
  return base64_decode(encoded).value_or("(not base64)");
}

// With mechanism 4 and a client-credentials grant, the endpoint must see exactly one request
// carrying all four form fields.
TEST(OAuthAuth, XoauthSendsTheUserAndTheClientCredentialsToken) {
  FakeTokenEndpoint endpoint({{200, token_json(token, 3600)}});
  TempDir dir;
  SmtpExchange exchange = send_in(dir, accepting_script({"235 2.7.0 accepted\r\n"}),
                                  oauth_settings(4, client_credentials(endpoint)));
  EXPECT_EQ(exchange.orvel.exit_status, 0) << exchange.orvel.out << exchange.orvel.err;
  EXPECT_EQ(auth_lines(exchange.server.received), xoauth2_line);
  ASSERT_EQ(endpoint.requests().size(), 1u);
  std::map<std::string, std::string> form = endpoint.requests()[0].form;
  EXPECT_EQ(form["grant_type"], "client_credentials");
  EXPECT_EQ(form["client_id"], "orvel-app");
  EXPECT_EQ(form["client_secret"], "app-secret");
  EXPECT_EQ(form["scope"], "smtp");
}

TEST(OAuthAuth, OauthbearerNamesTheServerAndThePortConnectedTo) {
  FakeTokenEndpoint endpoint({{200, token_json(token, 3600)}});
  TempDir dir;
  int port = 0;
  SmtpExchange exchange = send_in(dir, accepting_script({"235 2.7.0 accepted\r\n"}),
                                  oauth_settings(5, client_credentials(endpoint)), {}, &port);
  EXPECT_EQ(exchange.orvel.exit_status, 0) << exchange.orvel.out << exchange.orvel.err;
  std::string line = auth_lines(exchange.server.received);
  // The GS2 header "n,a=user," is followed by host, port and auth fields, each ended by \x01, and
  // a final \x01 closes the message. The port is the one captured from send_in.
  EXPECT_EQ(decoded_initial_response(line, "AUTH OAUTHBEARER "),
            "n,a=taro@example.com,\x01host=127.0.0.1\x01port=" + std::to_string(port) +
                "\x01"
                "auth=Bearer tok-ABC123\x01\x01");
}

// Both runs share dir, so the second finds the token file written by the first. The endpoint's
// count of 1 shows it was never asked again.
TEST(OAuthAuth, StoredTokenServesTheNextRunWithoutAskingAgain) {
  FakeTokenEndpoint endpoint({{200, token_json(token, 3600)}});
  TempDir dir;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    SmtpExchange exchange = send_in(dir, accepting_script({"235 2.7.0 accepted\r\n"}),
                                    oauth_settings(4, client_credentials(endpoint)));
    EXPECT_EQ(exchange.orvel.exit_status, 0) << exchange.orvel.err;
    EXPECT_EQ(auth_lines(exchange.server.received), xoauth2_line);
  }
  EXPECT_EQ(endpoint.requests().size(), 1u);
  // The token file holds the token only in protected form.
  std::string stored = read_file(token_file_path(dir.path() + "/orvel.ini"));
  EXPECT_FALSE(stored.empty());
  EXPECT_EQ(stored.find(token), std::string::npos);
}

TEST(OAuthAuth, DebugTraceMasksTheTokenLine) {
  for (int mechanism : {4, 5}) {
    SCOPED_TRACE(mechanism);
    FakeTokenEndpoint endpoint({{200, token_json(token, 3600)}});
    TempDir dir;
    SmtpExchange exchange =
        send_in(dir, accepting_script({"235 2.7.0 accepted\r\n"}),
                oauth_settings(mechanism, client_credentials(endpoint)), {"-d"});
    EXPECT_EQ(exchange.orvel.exit_status, 0) << exchange.orvel.err;
    // "Recv:[20 bytes]" counts "235 2.7.0 accepted" (18 bytes) plus CRLF.
    std::string masked = std::string("Send: AUTH ") +
                         (mechanism == 4 ? "XOAUTH2 " : "OAUTHBEARER ") + masked_token +
                         "\nRecv:[20 bytes] 235 2.7.0 accepted\r\n";
    EXPECT_NE(exchange.orvel.out.find(masked), std::string::npos) << exchange.orvel.out;
    std::string sent = auth_lines(exchange.server.received);
    // The search starts after "AUTH " and finds the space after the mechanism name. The length
    // subtracts that space and the CRLF, which leaves only the base64 response.
    std::string encoded = sent.substr(sent.find(' ', 5) + 1, sent.size() - sent.find(' ', 5) - 3);
    for (const std::string& secret : {token, encoded, std::string("app-secret")}) {
      EXPECT_EQ(exchange.orvel.out.find(secret), std::string::npos) << secret;
      EXPECT_EQ(exchange.orvel.err.find(secret), std::string::npos) << secret;
    }
  }
}

// For each mechanism the server answers the AUTH line with a 334 error challenge and then with
// 535. The client must answer the challenge, exit with 11, quote the challenge's JSON on stderr
// and never send MAIL FROM.
TEST(OAuthAuth, TokenErrorChallengeIsAnsweredThenTheRefusalEndsTheRun) {
  const std::string json =
      R"({"status":"401","schemes":"bearer","scope":"https://mail.google.com/"})";
  const std::string challenge =
      "334 "
      "eyJzdGF0dXMiOiI0MDEiLCJzY2hlbWVzIjoiYmVhcmVyIiwic2NvcGUiOiJodHRwczovL21haWwuZ29vZ2xlLmNvbS8i"
      "fQ==\r\n";
  const struct {
    int mechanism;
    std::string error_answer;
  } cases[] = {{4, "\r\n"}, {5, "AQ==\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mechanism);
    FakeTokenEndpoint endpoint({{200, token_json(token, 3600)}});
    TempDir dir;
    SmtpExchange exchange =
        send_in(dir, refusing_script({challenge, "535 5.7.8 token not accepted\r\n"}),
                oauth_settings(c.mechanism, client_credentials(endpoint)));
    EXPECT_EQ(exchange.orvel.exit_status, 11);
    EXPECT_EQ(exchange.orvel.out, failure_lines(11, "メールサーバハンドリングエラー。", 535));
    std::string sent = auth_lines(exchange.server.received);
    // Everything after the first line is the client's answer to the challenge: an empty line for
    // XOAUTH2 and a fixed short reply for OAUTHBEARER.
    std::size_t first_end = sent.find("\r\n") + 2;
    EXPECT_EQ(sent.substr(first_end), c.error_answer);
    EXPECT_NE(exchange.orvel.err.find("(token refused: " + json + ")"), std::string::npos)
        << exchange.orvel.err;
    EXPECT_EQ(exchange.server.received.find("MAIL FROM"), std::string::npos);
  }
}

// Each failure must end with 26 and the same result line, and the error text must never carry the
// client secret or refresh token that was sent.
TEST(OAuthAuth, TokenThatCannotBeHadEndsWith26BeforeConnecting) {
  TempDir dir;
  const std::string result_line = failure_lines(26, "OAuth 2.0 のトークンを取得できません。");
  {
    SCOPED_TRACE("client credentials refused");
    FakeTokenEndpoint endpoint({{401, error_json("invalid_client", "AADSTS7000215 bad secret")}});
    OrvelResult result = run_without_token(dir, oauth_settings(4, client_credentials(endpoint)));
    EXPECT_EQ(result.exit_status, 26);
    EXPECT_EQ(result.out, result_line);
    EXPECT_EQ(result.err, "OAuth 2.0: " + endpoint.url("/token") +
                              " answered invalid_client: AADSTS7000215 bad secret\n");
    EXPECT_EQ(result.err.find("app-secret"), std::string::npos);
  }
  {
    SCOPED_TRACE("refresh token refused: sign in again");
    // A token file is saved first so the refresh_token grant has something to send. The
    // invalid_grant answer then adds the sign-in-again hint to the message.
    FakeTokenEndpoint endpoint({{400, error_json("invalid_grant", "AADSTS70008 expired")}});
    StoredTokens stored;
    stored.token_url = endpoint.url("/token");
    stored.client_id = "orvel-app";
    stored.user = "taro@example.com";
    stored.scope = "smtp";
    stored.refresh_token = "refresh-old";
    ASSERT_TRUE(save_tokens(token_file_path(dir.path() + "/orvel.ini"), stored));
    OrvelResult result = run_without_token(
        dir, oauth_settings(5,
                            "OAUTH2_GRANT=refresh_token\r\nOAUTH2_CLIENT_ID=orvel-app\r\n"
                            "OAUTH2_SCOPE=smtp\r\nOAUTH2_TOKEN_URL=" +
                                endpoint.url("/token") + "\r\n"));
    EXPECT_EQ(result.exit_status, 26);
    EXPECT_EQ(result.out, result_line);
    EXPECT_EQ(result.err, "OAuth 2.0: " + endpoint.url("/token") +
                              " answered invalid_grant: AADSTS70008 expired (sign in again from "
                              "the setup menu)\n");
    ASSERT_EQ(endpoint.requests().size(), 1u);
    EXPECT_EQ(endpoint.requests()[0].form.at("refresh_token"), "refresh-old");
    EXPECT_EQ(result.err.find("refresh-old"), std::string::npos);
  }
  {
    // A token command that exits nonzero yields no token and ends the same way.
    SCOPED_TRACE("token command fails");
    OrvelResult result = run_without_token(
        dir, oauth_settings(4, "OAUTH2_GRANT=command\r\nOAUTH2_TOKEN_COMMAND=exit 3\r\n"));
    EXPECT_EQ(result.exit_status, 26);
    EXPECT_EQ(result.out, result_line);
    EXPECT_EQ(result.err.rfind("OAuth 2.0: the token command", 0), 0u) << result.err;
  }
  {
    // The provider is checked before any endpoint is contacted, so no endpoint is set up here.
    SCOPED_TRACE("unknown provider");
    OrvelResult result =
        run_without_token(dir, "SMTP_AUTH=4\r\n[OAUTH2]\r\nOAUTH2_PROVIDER=yahoo\r\n");
    EXPECT_EQ(result.exit_status, 26);
    EXPECT_EQ(result.err, "OAuth 2.0: OAUTH2_PROVIDER must be microsoft, google or custom\n");
  }
}

// echo ends its output with a newline, yet the AUTH line matches the one sent for the endpoint's
// token, so the trailing newline is not part of the token.
TEST(OAuthAuth, TokenCommandOutputIsSentAsTheToken) {
  TempDir dir;
  SmtpExchange exchange = send_in(
      dir, accepting_script({"235 2.7.0 accepted\r\n"}),
      oauth_settings(4, "OAUTH2_GRANT=command\r\nOAUTH2_TOKEN_COMMAND=echo " + token + "\r\n"));
  EXPECT_EQ(exchange.orvel.exit_status, 0) << exchange.orvel.err;
  EXPECT_EQ(auth_lines(exchange.server.received), xoauth2_line);
}

}  // namespace
