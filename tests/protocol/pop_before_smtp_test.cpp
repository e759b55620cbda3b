// POP before SMTP end to end: the POP3 dialogue, its debug trace, its result codes and its time
// limit, seen from the fake servers and from orvel's output.
#include <gtest/gtest.h>

#include <map>

#include "support/fake_pop3.h"
#include "support/orvel_smtp.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace {

// Every test in this file sends the same message with the same sender, subject and single
// recipient, so only the POP3 side and its settings vary between runs.
const std::vector<std::string> send_args = {"-ftaro@example.com", "-sHello", "hanako@example.com"};

// The -d is put in front of the send arguments and the rest keep their order. It makes orvel print
// the protocol trace that the tests compare.
std::vector<std::string> debug_args() {
  std::vector<std::string> args = send_args;
  args.insert(args.begin(), "-d");
  return args;
}

// These banners open the POP3 and SMTP parts of the debug trace. A successful run's trace is
// checked as a prefix that starts at the POP3 banner and reaches into the SMTP part.
const std::string pop3_banner = cp932("------ POP3プロトコル ------\n");
const std::string smtp_banner = cp932("------ SMTPプロトコル ------\n");

// Message printed for each POP3 result code. failure() uses at(), so a code not listed here throws
// std::out_of_range rather than building an expected text.
const std::map<int, std::string> message_of = {
    {19, "ＰＯＰ３タイムアウトエラーです。"},
    {20, "ＰＯＰ３サーバと接続できません。"},
    {21, "ＰＯＰ３アカウントがありません。"},
    {22, "ＰＯＰ３アカウントまたはパスワードが間違っています。"},
};

std::string failure(int code) {
  return failure_lines(code, message_of.at(code));
}

// The RFC 1939 example account.
PopAccount apop_account() {
  // use_apop = 1 replaces the USER and PASS pair with a single APOP command. The digest expected
  // in the APOP test follows from this user, this password and the greeting's timestamp.
  return {.user = "mrose", .password = "tanstaaf", .use_apop = 1};
}

TEST(PopBeforeSmtp, UserAndPassLoginThenTheMessage) {
  PopExchange exchange = run_orvel_with_pop(pop3_user_pass_script(), accepting_smtp_script(1),
                                            {.after_wait_ms = 100}, debug_args());
  EXPECT_EQ(exchange.orvel.exit_status, 0) << exchange.orvel.out;
  EXPECT_EQ(exchange.pop3.received, "USER taro\r\nPASS secret\r\nQUIT\r\n");
  EXPECT_TRUE(exchange.pop3.client_closed);
  // The prefix ends at "Recv:[" so that the SMTP reply is only required to be there, whatever its
  // byte count. PASS shows eight asterisks for the six-character password, so the mask's length
  // does not follow the password's.
  const std::string trace = pop3_banner +
                            "Recv:+OK POP3 ready\r\n"
                            "Send: USER taro\n"
                            "Recv:+OK user ok\r\n"
                            "Send: PASS ********\n"
                            "Recv:+OK logged in\r\n"
                            "Send: QUIT\n"
                            "Recv:+OK bye\r\n" +
                            smtp_banner + "Recv:[";
  EXPECT_EQ(exchange.orvel.out.substr(0, trace.size()), trace);
  // The password is searched for in the whole output, not only in the checked prefix.
  EXPECT_EQ(exchange.orvel.out.find("secret"), std::string::npos);
  EXPECT_NE(exchange.smtp.received.find("RCPT TO:<hanako@example.com>\r\n"), std::string::npos);
}

// The greeting carries a timestamp in angle brackets. The digest sent with APOP is computed over
// that timestamp and the password.
TEST(PopBeforeSmtp, ApopDigestOverTheGreetingTimestamp) {
  PopExchange exchange = run_orvel_with_pop(
      pop3_apop_script("+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>\r\n"),
      accepting_smtp_script(1), apop_account(), debug_args());
  EXPECT_EQ(exchange.orvel.exit_status, 0) << exchange.orvel.out;
  // Only APOP and QUIT reach the server: no USER or PASS line is sent when APOP is chosen.
  EXPECT_EQ(exchange.pop3.received, "APOP mrose c4c9334bac560ecc979e58001b3e22fb\r\nQUIT\r\n");
  // In the trace the digest is replaced by asterisks, while the user name stays readable.
  const std::string trace = pop3_banner +
                            "Recv:+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>\r\n"
                            "Send: APOP mrose ********************************\n"
                            "Recv:+OK logged in\r\n"
                            "Send: QUIT\n"
                            "Recv:+OK bye\r\n" +
                            smtp_banner;
  EXPECT_EQ(exchange.orvel.out.substr(0, trace.size()), trace);
  // The digest is absent from the whole output, so it leaks nowhere else either.
  EXPECT_EQ(exchange.orvel.out.find("c4c9334bac560ecc979e58001b3e22fb"), std::string::npos);
}

// The exit code follows the step that failed. The greeting and QUIT give 20, USER gives 21, and
// PASS or APOP gives 22. A close right after the greeting therefore gives 21 or 22 depending on
// which login command was due, and the server receives nothing.
TEST(PopBeforeSmtp, RefusalsEndTheRunWithTheCodeOfTheirStep) {
  const struct {
    const char* name;
    Script script;
    PopAccount account;
    int code;
    std::string received;
  } cases[] = {
      {"greeting refused", Script().send("-ERR busy\r\n"), {}, 20, ""},
      {"USER refused",
       Script().send("+OK ready\r\n").answer("-ERR no such user\r\n"),
       {},
       21,
       "USER taro\r\n"},
      {"closed after the greeting, USER and PASS",
       Script().send("+OK ready\r\n").close(),
       {},
       21,
       ""},
      {"closed after the greeting, APOP", Script().send("+OK ready\r\n").close(), apop_account(),
       22, ""},
      {"PASS refused",
       Script().send("+OK ready\r\n").answer("+OK\r\n").answer("-ERR bad password\r\n"),
       {},
       22,
       "USER taro\r\nPASS secret\r\n"},
      // Without a timestamp the digest is that of the password alone, and APOP is sent anyway.
      {"APOP without a timestamp refused",
       Script().send("+OK ready\r\n").answer("-ERR permission denied\r\n"), apop_account(), 22,
       "APOP mrose b3aa0ba4e1f957e5f3ef356cfc147008\r\n"},
      {"QUIT refused",
       Script().send("+OK ready\r\n").answer("+OK\r\n").answer("+OK\r\n").answer("-ERR\r\n"),
       {},
       20,
       "USER taro\r\nPASS secret\r\nQUIT\r\n"},
      // A status line is judged whole: the rest of a split USER reply is never taken for the
      // reply to PASS, which refuses here.
      {"reply split over two reads",
       Script()
           .send("+OK ready\r\n")
           .read_line()
           .send_pieces({"+O", "K welcome\r\n"}, 200)
           .answer("-ERR bad password\r\n"),
       {},
       22,
       "USER taro\r\nPASS secret\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // std::nullopt means no SMTP server is run. Every refusal must end the run before SMTP is
    // tried.
    PopExchange exchange = run_orvel_with_pop(c.script, std::nullopt, c.account, send_args);
    EXPECT_EQ(exchange.orvel.exit_status, c.code);
    // Without -d the output is exactly the failure lines: no trace is printed before them.
    EXPECT_EQ(exchange.orvel.out, failure(c.code));
    EXPECT_EQ(exchange.pop3.received, c.received);
  }
}

TEST(PopBeforeSmtp, OverrunningTheTimeLimitEndsWith19AndNothingMoreIsPrinted) {
  // The server stalls: it never answers USER.
  PopExchange stalled = run_orvel_with_pop(Script().send("+OK ready\r\n").read_line(), std::nullopt,
                                           {.timeout_s = 1}, debug_args());
  // The trace stops at the last line sent before the stall, and the failure lines follow it
  // directly.
  EXPECT_EQ(stalled.orvel.exit_status, 19);
  EXPECT_EQ(stalled.orvel.out, pop3_banner + "Recv:+OK ready\r\nSend: USER taro\n" + failure(19));
  EXPECT_EQ(stalled.pop3.received, "USER taro\r\n");

  // The login succeeds, but the wait after it counts against the limit.
  PopExchange waited = run_orvel_with_pop(pop3_user_pass_script(), std::nullopt,
                                          {.timeout_s = 1, .after_wait_ms = 5000}, debug_args());
  // A completed login and QUIT still end with 19 when the 5000 ms wait after them outlasts the
  // one-second limit. The whole POP3 trace is printed, and the SMTP banner never is.
  EXPECT_EQ(waited.orvel.exit_status, 19);
  EXPECT_EQ(waited.pop3.received, "USER taro\r\nPASS secret\r\nQUIT\r\n");
  EXPECT_EQ(waited.orvel.out, pop3_banner +
                                  "Recv:+OK POP3 ready\r\n"
                                  "Send: USER taro\n"
                                  "Recv:+OK user ok\r\n"
                                  "Send: PASS ********\n"
                                  "Recv:+OK logged in\r\n"
                                  "Send: QUIT\n"
                                  "Recv:+OK bye\r\n" +
                                  failure(19));
}

TEST(PopBeforeSmtp, NoTimeLimitLeftMeansTimeOutAtOnce) {
  // Both a zero and a negative limit count as no time left.
  for (int timeout_s : {0, -5}) {
    SCOPED_TRACE(timeout_s);
    // The worker may be stopped before it even connects: the server need not wait long.
    PopExchange exchange =
        run_orvel_with_pop(Script().send("+OK ready\r\n").read_line(), std::nullopt,
                           {.timeout_s = timeout_s}, send_args, {.read_timeout_ms = 2000});
    EXPECT_EQ(exchange.orvel.exit_status, 19);
    // No trace is printed, since send_args carries no -d.
    EXPECT_EQ(exchange.orvel.out, failure(19));
  }
}

TEST(PopBeforeSmtp, EmptyServerNameEndsTheRunFromTheWorker) {
  TempDir directory;
  // An empty POP3_SERVER value in the orvel.ini of the run's working directory ends the run with
  // 13, a code outside the POP3 range 19 to 22.
  directory.write_file("orvel.ini", "[POP3]\nPOP3_USE=1\nPOP3_SERVER=\n");
  OrvelResult result =
      run_orvel({.args = {"-h127.0.0.1", "hanako@example.com"}, .cwd = directory.path()});
  EXPECT_EQ(result.exit_status, 13);
  EXPECT_EQ(result.out, failure_lines(13, "ホスト名が取得できません。"));
}

}  // namespace
