// The POP before SMTP runner in this process: a worker that overruns is stopped and joined, so
// that the run can end with 19 and release the POP3 objects without racing the worker.
#include "driver/pop_runner.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "driver/run_settings.h"
#include "platform/sockets.h"
#include "platform/threads.h"
#include "protocol/pop_before_smtp.h"
#include "settings/password.h"
#include "support/fake_pop3.h"

namespace {

void configure_account(int port, int timeout_s, int after_wait_ms) {
  run_settings = RunSettings{};
  RunSettings& run = run_settings;
  run.pop3_server = "127.0.0.1";
  run.pop3_port = port;
  run.pop3_user = "taro";
  run.pop3_password = password_encrypt("secret");
  run.pop3_timeout_s = timeout_s;
  run.pop3_after_wait_ms = after_wait_ms;
}

// A stopped worker leaves its socket for the end of the run; the test closes it instead.
void close_left_socket() {
  if (run_settings.pop_connection.socket >= 0) socket_close(run_settings.pop_connection.socket);
  run_settings.pop_connection.socket = -1;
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
    configure_account(server.port(), 10, 0);
    EXPECT_EQ(run_pop_before_smtp(), c.code);
    EXPECT_EQ(run_settings.pop_result, c.code);
    // Only a successful worker has closed its connection itself.
    EXPECT_EQ(run_settings.pop_connection.socket < 0, c.code == 0);
    close_left_socket();
  }
}

// Each of these returns 19 only if the runner could stop and join the worker; a worker it could
// not join would make it end this process instead.
TEST(PopRunner, StopsAWorkerBlockedInARead) {
  FakeServer server(Script().send("+OK ready\r\n").read_line());
  configure_account(server.port(), 1, 0);
  EXPECT_EQ(run_pop_before_smtp(), 19);
  EXPECT_EQ(server.finish().received, "USER taro\r\n");
  // The connection stays recorded for the end of the run to release.
  EXPECT_GE(run_settings.pop_connection.socket, 0);
  close_left_socket();
}

TEST(PopRunner, StopsAWorkerWaitingAfterItsLogin) {
  FakeServer server(pop3_user_pass_script());
  configure_account(server.port(), 1, 600000);
  EXPECT_EQ(run_pop_before_smtp(), 19);
  EXPECT_EQ(server.finish().received, "USER taro\r\nPASS secret\r\nQUIT\r\n");
}

TEST(PopRunner, StopsAWorkerBlockedInConnect) {
  // A listener whose queue is full drops further connection requests, so connect keeps waiting.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  int filler = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&address), length), 0);

  configure_account(ntohs(address.sin_port), 1, 0);
  EXPECT_EQ(run_pop_before_smtp(), 19);
  close_left_socket();
  ::close(filler);
  ::close(listener);
}

// Once the runner has taken the end of the process, a failure the worker meets afterwards must not
// end the run with the worker's code; the worker stops there and counts as finished.
TEST(PopRunner, WorkerLosingTheProcessEndCountsAsFinished) {
  claim_process_end();
  WorkerThread* worker = worker_start([] {
    claim_process_end();
    std::abort();
  });
  ASSERT_NE(worker, nullptr);
  EXPECT_TRUE(worker_wait(worker, 10000));
  worker_release(worker);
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
