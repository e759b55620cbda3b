// SMTP AUTH end to end: the lines the server receives, the masked debug trace, refusals.
#include <gtest/gtest.h>

#include "support/fake_pop3.h"
#include "support/orvel_smtp.h"

namespace {

const std::vector<std::string> send_args = {"-ftaro@example.com", "-sHello", "hanako@example.com"};

// Settings lines are joined with CRLF. The password goes through stored_password instead of being
// written as given.
std::string auth_settings(int mechanism, const std::string& user, const std::string& password) {
  return "SMTP_AUTH=" + std::to_string(mechanism) + "\r\nSMTP_USER=" + user +
         "\r\nSMTP_PASS=" + stored_password(password) + "\r\n";
}

// The count is the reply's byte length including its CRLF. "235 ok\r\n" gives "Recv:[8 bytes] 235
// ok\r\n".
std::string recv_trace(const std::string& reply) {
  return "Recv:[" + std::to_string(reply.size()) + " bytes] " + reply;
}

// What the client sent between its EHLO and its MAIL FROM.
std::string auth_lines(const std::string& received) {
  // received must begin with the EHLO line. Without a MAIL FROM, find gives npos and substr
  // clamps, so the rest of the text is returned.
  std::size_t start = ehlo_line().size();
  return received.substr(start, received.find("MAIL FROM:") - start);
}

// The debug trace between the accepted EHLO reply and the MAIL FROM line.
std::string auth_trace(const std::string& out) {
  const std::string ehlo_done = "[250 message ok!]\n";
  std::size_t start = out.find(ehlo_done);
  // A missing EHLO reply yields a marker text that fails the comparison readably, instead of a
  // substring taken at npos.
  if (start == std::string::npos) return "(no EHLO)";
  start += ehlo_done.size();
  // As in auth_lines, a missing MAIL FROM leaves everything after the EHLO reply.
  return out.substr(start, out.find("Send: MAIL FROM:") - start);
}

// Challenge sent in the server's 334 reply for CRAM-MD5. The first case's trace shows both this
// encoded form and its decoded form.
const std::string rfc2195_challenge = "PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+";

// The masks have fixed lengths. CRAM-MD5's answer and PLAIN's argument become 40 asterisks, and
// LOGIN's password becomes 10 asterisks for both "pass word" and "p". LOGIN's user line is shown
// as sent, even when empty.
TEST(SmtpAuth, MechanismsSendTheirLinesAndMaskTheSecretOnes) {
  const struct {
    const char* name;
    int mechanism;
    std::string user, password;
    std::vector<std::string> replies;
    // Compared exactly, so any extra or missing line after EHLO fails the case.
    std::string lines;  // sent after EHLO, before MAIL FROM
    std::string trace;
    // Each string is searched for in the whole output, not only in the part compared with trace.
    std::vector<std::string> never_shown;
  } cases[] = {
      {"CRAM-MD5, the worked example of RFC 2195",
       1,
       "tim",
       "tanstaaftanstaaf",
       {"334 " + rfc2195_challenge + "\r\n", "235 ok\r\n"},
       "AUTH CRAM-MD5\r\ndGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw\r\n",
       "Send: AUTH CRAM-MD5\r\n" + recv_trace("334 " + rfc2195_challenge + "\r\n") +
           "[challenge key : " + rfc2195_challenge +
           "]\n"
           "[challenge decode : <1896.697170952@postoffice.reston.mci.net>]\n"
           "Send: ****************************************\n" +
           recv_trace("235 ok\r\n"),
       {"tanstaaf", "b913a602c7eda7a495b4e6e7334d3890",
        "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw"}},
      {"CRAM-MD5 with a challenge that is no base64: answered as an empty one",
       1,
       "tim",
       "tanstaaftanstaaf",
       {"334 %s%n!\r\n", "235 ok\r\n"},
       "AUTH CRAM-MD5\r\ndGltIGJhMDAxNjU5MWQ2MTI2NjIzNDhiMjBiY2Q3ZjQ0Mzlh\r\n",
       "Send: AUTH CRAM-MD5\r\n" + recv_trace("334 %s%n!\r\n") +
           "[challenge key : %s%n!]\n"
           "[challenge decode : ]\n"
           "Send: ****************************************\n" +
           recv_trace("235 ok\r\n"),
       {"tanstaaf"}},
      {"PLAIN with user u and password p: the five bytes u, 0, u, 0, p",
       2,
       "u",
       "p",
       {"235 ok\r\n"},
       "AUTH PLAIN dQB1AHA=\r\n",
       "Send: AUTH PLAIN ****************************************\n" + recv_trace("235 ok\r\n"),
       {"dQB1AHA="}},
      {"LOGIN with an empty user: an empty first answer",
       3,
       "",
       "pass word",
       {"334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n", "235 ok\r\n"},
       "AUTH LOGIN\r\n\r\ncGFzcyB3b3Jk\r\n",
       "Send: AUTH LOGIN\r\n" + recv_trace("334 VXNlcm5hbWU6\r\n") + "Send: \r\n" +
           recv_trace("334 UGFzc3dvcmQ6\r\n") + "Send: **********\n" + recv_trace("235 ok\r\n"),
       {"pass word", "cGFzcyB3b3Jk"}},
      {"LOGIN with one-character texts: encoded in full, the user shown",
       3,
       "u",
       "p",
       {"334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n", "235 ok\r\n"},
       "AUTH LOGIN\r\ndQ==\r\ncA==\r\n",
       "Send: AUTH LOGIN\r\n" + recv_trace("334 VXNlcm5hbWU6\r\n") + "Send: dQ==\r\n" +
           recv_trace("334 UGFzc3dvcmQ6\r\n") + "Send: **********\n" + recv_trace("235 ok\r\n"),
       {"cA=="}},
      {"any other mechanism number: no AUTH at all", 6, "u", "p", {}, "", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = send_args;
    // -d turns the trace on, so auth_trace has something to cut.
    args.insert(args.begin(), "-d");
    SmtpExchange exchange =
        run_orvel_against(smtp_script_with_auth(c.replies), args,
                          {.env = key_prefix_environment(),
                           .extra_settings = auth_settings(c.mechanism, c.user, c.password)});
    // Every case here is accepted, so a failure's output is streamed to show the trace.
    EXPECT_EQ(exchange.orvel.exit_status, 0) << exchange.orvel.out;
    EXPECT_EQ(auth_lines(exchange.server.received), c.lines);
    EXPECT_EQ(auth_trace(exchange.orvel.out), c.trace);
    for (const std::string& secret : c.never_shown) {
      EXPECT_EQ(exchange.orvel.out.find(secret), std::string::npos) << secret;
    }
  }
}

// One refusal per mechanism, at its first or its last step.
TEST(SmtpAuth, RefusalEndsTheRunWithTheServerCode) {
  const struct {
    int mechanism;
    std::vector<std::string> replies;
    int code;
    std::string lines;
  } cases[] = {
      {1, {"504 5.5.4 mechanism not supported\r\n"}, 504, "AUTH CRAM-MD5\r\n"},
      {2, {"535 5.7.8 bad credentials\r\n"}, 535, "AUTH PLAIN dQB1AHA=\r\n"},
      {3,
       {"334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n", "535 5.7.8 bad credentials\r\n"},
       535,
       "AUTH LOGIN\r\ndQ==\r\ncA==\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mechanism);
    SmtpExchange exchange = run_orvel_against(
        smtp_script_with_auth(c.replies), send_args,
        {.env = key_prefix_environment(), .extra_settings = auth_settings(c.mechanism, "u", "p")});
    // Any refusal gives exit 11, and the server's reply code is passed into the expected failure
    // lines.
    EXPECT_EQ(exchange.orvel.exit_status, 11);
    EXPECT_EQ(exchange.orvel.out, failure_lines(11, "メールサーバハンドリングエラー。", c.code));
    // Nothing follows the refused line: no other mechanism, no MAIL FROM.
    EXPECT_EQ(exchange.server.received, ehlo_line() + c.lines);
  }
}

}  // namespace
