// The POP before SMTP runner in this process: a worker that overruns is stopped and joined, so
// that the run can end with 19 and release the POP3 objects without racing the worker.
#include "driver/pop_runner.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/sockets.h"
#include "platform/threads.h"
#include "protocol/pop_before_smtp.h"
#include "settings/password.h"
#include "support/fake_pop3.h"

namespace {

Settings account(int port, int timeout_s, int after_wait_ms) {
  Settings run;
  run.pop3_server = "127.0.0.1";
  run.pop3_port = port;
  run.pop3_user = "taro";
  run.pop3_password = password_encrypt("secret");
  run.pop3_timeout_s = timeout_s;
  run.pop3_after_wait_ms = after_wait_ms;
  return run;
}

int code_of(const PopOutcome& outcome) {
  EXPECT_FALSE(outcome.worker_left_running);
  return outcome.failure ? exit_status_of(outcome.failure->code) : 0;
}

TEST(PopRunner, PassesOnTheWorkersResult) {
  const struct {
    Script script;
    int code;
  } cases[] = {
      {pop3_user_pass_script(), 0},
      {Script().send("+OK ready\r\n").answer("-ERR no such user\r\n"), 21},
  };
  for (const auto& c : cases) {
    FakeServer server(c.script);
    EXPECT_EQ(code_of(run_pop_before_smtp(account(server.port(), 10, 0), false)), c.code);
    // The worker has closed its connection whatever the outcome.
    EXPECT_TRUE(server.finish().client_closed);
  }
}

// Each of these returns 19 only if the runner could stop and join the worker; a worker it could
// not join would be reported as left running.
TEST(PopRunner, StopsAWorkerBlockedInARead) {
  FakeServer server(Script().send("+OK ready\r\n").read_line());
  EXPECT_EQ(code_of(run_pop_before_smtp(account(server.port(), 1, 0), false)), 19);
  EXPECT_EQ(server.finish().received, "USER taro\r\n");
}

TEST(PopRunner, StopsAWorkerWaitingAfterItsLogin) {
  FakeServer server(pop3_user_pass_script());
  EXPECT_EQ(code_of(run_pop_before_smtp(account(server.port(), 1, 600000), false)), 19);
  EXPECT_EQ(server.finish().received, "USER taro\r\nPASS secret\r\nQUIT\r\n");
}

TEST(PopRunner, StopsAWorkerBlockedInConnect) {
  FullListenQueue queue;
  EXPECT_EQ(code_of(run_pop_before_smtp(account(queue.port(), 1, 0), false)), 19);
}

TEST(ExtractApopTimestamp, FromTheFirstAngleBracketAfterTheStatus) {
  const struct {
    std::string greeting, timestamp;
  } cases[] = {
      {"+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>\r\n",
       "<1896.697170952@dbc.mtview.ca.us>"},
      {"+OK ready\r\n", ""},
      {"+OK <a> <b>\r\n", "<a>"},
      {"+OK <unclosed\r\n", "<unclosed\r\n"},
      // The search starts at the fifth character.
      {"+OK<x> <y>\r\n", "<y>"},
      {"+OK", ""},
      {std::string("+OK \0<hidden>\r\n", 15), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extract_apop_timestamp(c.greeting), c.timestamp) << c.greeting;
  }
}

}  // namespace
