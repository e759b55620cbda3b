#include "protocol/pop_before_smtp.h"

#include <array>
#include <cstring>
#include <initializer_list>

#include "driver/result.h"
#include "driver/run_settings.h"
#include "encoding/md5.h"
#include "net/tls.h"
#include "platform/console.h"
#include "platform/sockets.h"
#include "platform/threads.h"
#include "settings/password.h"

namespace {

// A reply is whatever one read brings, at most this many bytes.
constexpr std::size_t reply_capacity = 1024;
using PopReply = std::array<char, reply_capacity + 1>;

// The worker's only ways onto the wire; through the TLS session once one is attached.
long pop_write(Connection& connection, std::string_view bytes) {
  return connection.tls_session != nullptr
             ? tls_write(connection.tls_session, bytes.data(), bytes.size())
             : socket_send(connection.socket, bytes.data(), bytes.size());
}

long pop_read(Connection& connection, char* buffer, std::size_t capacity) {
  return connection.tls_session != nullptr ? tls_read(connection.tls_session, buffer, capacity)
                                           : socket_receive(connection.socket, buffer, capacity);
}

// Each piece is its own write. The results are not looked at: a broken connection shows in the
// reply that is read next.
void pop_send(Connection& connection, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) {
    if (!piece.empty()) pop_write(connection, piece);
  }
}

// Once the runner has given up on the worker its result line follows, so the worker prints
// nothing more.
bool tracing() {
  return run_settings.debug_mode && !worker_abandoned();
}

// One read, with no waiting for a line end: a reply split over two reads is judged by its first
// piece, and the rest is taken as the start of the next reply.
bool read_pop_reply(Connection& connection, PopReply& reply) {
  long received = pop_read(connection, reply.data(), reply_capacity);
  reply[received > 0 ? static_cast<std::size_t>(received) : 0] = '\0';
  if (tracing()) console_printf("Recv:%s", reply.data());
  return received >= 1 && std::strncmp(reply.data(), "+OK", 3) == 0 && !worker_abandoned();
}

// The digest is derived from the password, so its trace line is masked like PASS.
int login_apop(Connection& connection, const PopReply& greeting) {
  const RunSettings& run = run_settings;
  char digest[33];
  apop_digest(extract_apop_timestamp(greeting.data()).c_str(), password_plain.c_str(), digest);
  password_wipe();
  pop_send(connection, {"APOP " + run.pop3_user + " " + digest, "\r\n"});
  if (tracing()) {
    console_printf("Send: APOP %s ********************************\n", run.pop3_user.c_str());
  }
  return 0;
}

int login_user_pass(Connection& connection, PopReply& reply) {
  const RunSettings& run = run_settings;
  pop_send(connection, {"USER ", run.pop3_user, "\r\n"});
  if (tracing()) console_printf("Send: USER %s\n", run.pop3_user.c_str());
  if (!read_pop_reply(connection, reply)) return result_pop3_no_account;
  pop_send(connection, {"PASS ", password_plain, "\r\n"});
  password_wipe();
  if (tracing()) console_printf("Send: PASS ********\n");
  return 0;
}

int pop_session(RunSettings& run) {
  Connection& connection = run.pop_connection;
  if (int code = open_connection(connection); code != 0) return code;
  // A handshake on a socket the runner has shut down would only fail noisily.
  if (worker_abandoned()) return result_pop3_timeout;
  if (run.pop_ssl == 1) {
    run.pop_tls_context = create_tls_context();
    tls_connect(connection, run.pop_tls_context, run.pop3_server);
  }
  if (tracing()) console_printf("------ POP3プロトコル ------\n");

  PopReply reply;
  if (!read_pop_reply(connection, reply)) return result_pop3_connect_failed;
  int code = run.use_apop == 1 ? login_apop(connection, reply) : login_user_pass(connection, reply);
  if (code != 0) return code;
  if (!read_pop_reply(connection, reply)) return result_pop3_bad_password;
  pop_send(connection, {"QUIT\r\n"});
  if (tracing()) console_printf("Send: QUIT\n");
  if (!read_pop_reply(connection, reply)) return result_pop3_connect_failed;

  tls_release(connection, run.pop_tls_context);
  // Inside the time limit on purpose: the server must have registered the login before SMTP.
  worker_sleep_ms(run.pop3_after_wait_ms);
  if (tracing()) console_printf("------ SMTPプロトコル ------\n");
  return 0;
}

}  // namespace

int pop_before_smtp_worker() {
  RunSettings& run = run_settings;
  run.pop_result = 0;
  password_decrypt(run.pop3_password);
  int code = pop_session(run);
  password_wipe();
  if (worker_abandoned()) code = result_pop3_timeout;
  run.pop_result = code;
  return code;
}

std::string extract_apop_timestamp(std::string_view greeting) {
  greeting = greeting.substr(0, greeting.find('\0'));
  std::size_t open = greeting.find('<', 4);
  if (open == std::string_view::npos) return {};
  std::size_t close = greeting.find('>', open);
  return std::string(
      greeting.substr(open, close == std::string_view::npos ? close : close - open + 1));
}
