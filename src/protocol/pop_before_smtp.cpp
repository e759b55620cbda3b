#include "protocol/pop_before_smtp.h"

#include <array>
#include <cstring>
#include <initializer_list>

#include "encoding/md5.h"
#include "net/connection.h"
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
             ? tls_write(connection.tls_session.get(), bytes.data(), bytes.size())
             : socket_send(connection.socket.get(), bytes.data(), bytes.size());
}

long pop_read(Connection& connection, char* buffer, std::size_t capacity) {
  return connection.tls_session != nullptr
             ? tls_read(connection.tls_session.get(), buffer, capacity)
             : socket_receive(connection.socket.get(), buffer, capacity);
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
bool tracing(const Connection& connection) {
  return connection.trace && !worker_abandoned();
}

// One read, with no waiting for a line end: a reply split over two reads is judged by its first
// piece, and the rest is taken as the start of the next reply.
bool read_pop_reply(Connection& connection, PopReply& reply) {
  long received = pop_read(connection, reply.data(), reply_capacity);
  reply[received > 0 ? static_cast<std::size_t>(received) : 0] = '\0';
  if (tracing(connection)) console_printf("Recv:%s", reply.data());
  return received >= 1 && std::strncmp(reply.data(), "+OK", 3) == 0 && !worker_abandoned();
}

// The digest is derived from the password, so its trace line is masked like PASS.
void login_apop(Connection& connection, const Settings& settings, const PopReply& greeting,
                const SecretText& password) {
  char digest[33];
  apop_digest(extract_apop_timestamp(greeting.data()).c_str(), password.text().c_str(), digest);
  pop_send(connection, {"APOP " + settings.pop3_user + " " + digest, "\r\n"});
  if (tracing(connection)) {
    console_printf("Send: APOP %s ********************************\n", settings.pop3_user.c_str());
  }
}

void login_user_pass(Connection& connection, const Settings& settings, PopReply& reply,
                     const SecretText& password) {
  pop_send(connection, {"USER ", settings.pop3_user, "\r\n"});
  if (tracing(connection)) console_printf("Send: USER %s\n", settings.pop3_user.c_str());
  if (!read_pop_reply(connection, reply)) fail(ResultCode::pop3_no_account);
  pop_send(connection, {"PASS ", password.text(), "\r\n"});
  if (tracing(connection)) console_printf("Send: PASS ********\n");
}

void pop_session(const Settings& settings, bool trace, const SecretText& password) {
  Connection connection;
  connection.trace = trace;
  int port = settings.pop_ssl == 1 ? settings.pops_port : settings.pop3_port;
  open_connection(connection, {settings.pop3_server, port, ResultCode::pop3_connect_failed});
  // A handshake on a socket the runner has shut down would only fail noisily.
  if (worker_abandoned()) fail(ResultCode::pop3_timeout);
  if (settings.pop_ssl == 1) {
    connection.tls_context = create_tls_context(settings.ssl_tls != 0);
    tls_connect(connection, settings.pop3_server);
  }
  if (tracing(connection)) console_printf("------ POP3プロトコル ------\n");

  PopReply reply;
  if (!read_pop_reply(connection, reply)) fail(ResultCode::pop3_connect_failed);
  if (settings.use_apop == 1) {
    login_apop(connection, settings, reply, password);
  } else {
    login_user_pass(connection, settings, reply, password);
  }
  if (!read_pop_reply(connection, reply)) fail(ResultCode::pop3_bad_password);
  pop_send(connection, {"QUIT\r\n"});
  if (tracing(connection)) console_printf("Send: QUIT\n");
  if (!read_pop_reply(connection, reply)) fail(ResultCode::pop3_connect_failed);
}

}  // namespace

std::optional<Failure> pop_before_smtp_worker(const Settings& settings, bool trace) {
  try {
    {
      SecretText password = password_decrypt(settings.pop3_password);
      pop_session(settings, trace, password);
    }
    // Inside the time limit on purpose: the server must have registered the login before SMTP.
    worker_sleep_ms(settings.pop3_after_wait_ms);
    if (trace && !worker_abandoned()) console_printf("------ SMTPプロトコル ------\n");
  } catch (Failure& failure) {
    if (worker_abandoned()) return Failure{ResultCode::pop3_timeout};
    return std::move(failure);
  }
  if (worker_abandoned()) return Failure{ResultCode::pop3_timeout};
  return std::nullopt;
}

std::string extract_apop_timestamp(std::string_view greeting) {
  greeting = greeting.substr(0, greeting.find('\0'));
  std::size_t open = greeting.find('<', 4);
  if (open == std::string_view::npos) return {};
  std::size_t close = greeting.find('>', open);
  return std::string(
      greeting.substr(open, close == std::string_view::npos ? close : close - open + 1));
}
