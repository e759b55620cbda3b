#include "protocol/pop_before_smtp.h"

#include <array>
#include <cstring>
#include <initializer_list>

#include "encoding/md5.h"
#include "net/connection.h"
#include "net/pop3_status.h"
#include "net/tls.h"
#include "platform/console.h"
#include "platform/sockets.h"
#include "platform/threads.h"
#include "settings/password.h"

namespace {

constexpr std::size_t read_capacity = 1024;

// The status lines of one POP3 dialogue: what has been received and not yet judged.
struct PopDialogue {
  Connection& connection;
  Pop3StatusReader replies;
};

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

// Reads until one whole status line is held, however the server splits it, and judges the line:
// "+OK" at its start. A close or a failed read before the line is whole is a refusal. Every piece
// read is traced.
bool read_pop_reply(PopDialogue& dialogue, std::string& line) {
  char buffer[read_capacity + 1];
  for (;;) {
    if (std::optional<Pop3Status> status = dialogue.replies.take()) {
      line = std::move(status->line);
      return status->ok && !worker_abandoned();
    }
    long received = pop_read(dialogue.connection, buffer, read_capacity);
    buffer[received > 0 ? static_cast<std::size_t>(received) : 0] = '\0';
    if (tracing(dialogue.connection)) console_printf("Recv:%s", buffer);
    if (received < 1 || worker_abandoned()) return false;
    dialogue.replies.feed(std::string_view(buffer, static_cast<std::size_t>(received)));
  }
}

// The digest is derived from the password, so its trace line is masked like PASS.
void login_apop(Connection& connection, const Settings& settings, const std::string& greeting,
                const SecretText& password) {
  char digest[33];
  apop_digest(extract_apop_timestamp(greeting).c_str(), password.text().c_str(), digest);
  pop_send(connection, {"APOP " + settings.pop3_user + " " + digest, "\r\n"});
  if (tracing(connection)) {
    console_printf("Send: APOP %s ********************************\n", settings.pop3_user.c_str());
  }
}

void login_user_pass(PopDialogue& dialogue, const Settings& settings, std::string& reply,
                     const SecretText& password) {
  Connection& connection = dialogue.connection;
  pop_send(connection, {"USER ", settings.pop3_user, "\r\n"});
  if (tracing(connection)) console_printf("Send: USER %s\n", settings.pop3_user.c_str());
  if (!read_pop_reply(dialogue, reply)) fail(ResultCode::pop3_no_account);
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
    connection.tls_context = create_tls_context();
    tls_connect(connection, settings.pop3_server);
  }
  if (tracing(connection)) console_printf("------ POP3プロトコル ------\n");

  PopDialogue dialogue{connection, {}};
  std::string reply;
  if (!read_pop_reply(dialogue, reply)) fail(ResultCode::pop3_connect_failed);
  if (settings.use_apop == 1) {
    login_apop(connection, settings, reply, password);
  } else {
    login_user_pass(dialogue, settings, reply, password);
  }
  if (!read_pop_reply(dialogue, reply)) fail(ResultCode::pop3_bad_password);
  pop_send(connection, {"QUIT\r\n"});
  if (tracing(connection)) console_printf("Send: QUIT\n");
  if (!read_pop_reply(dialogue, reply)) fail(ResultCode::pop3_connect_failed);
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
