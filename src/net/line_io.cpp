#include "net/line_io.h"

#include "core/failure.h"
#include "net/tls.h"
#include "platform/console.h"

namespace {

// A command, a header or a run of body lines and attachment pieces leaves in one write; a text at
// least this long goes out directly instead of being copied into the buffer first.
constexpr std::size_t output_capacity = 65536;

void write_all(Connection& connection, std::string_view bytes) {
  while (!bytes.empty()) {
    long written = connection_uses_tls(connection)
                       ? tls_write(connection.tls_session.get(), bytes.data(), bytes.size())
                       : socket_send(connection.socket.get(), bytes.data(), bytes.size());
    if (written < 1) fail(ResultCode::send_failed);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

long read_some(Connection& connection, char* buffer, std::size_t capacity) {
  return connection_uses_tls(connection)
             ? tls_read(connection.tls_session.get(), buffer, capacity)
             : socket_receive(connection.socket.get(), buffer, capacity);
}

bool ends_with_crlf(std::string_view data) {
  return data.size() >= 2 && data.substr(data.size() - 2) == "\r\n";
}

// The verdict of read_reply: digits 4 to 9 and every later ASCII byte refuse.
bool refuses(std::string_view reply) {
  auto first = static_cast<unsigned char>(reply.empty() ? 0 : reply[0]);
  return first > '3' && first <= 0x7F;
}

}  // namespace

void send_text(Connection& connection, std::string_view text, Trace trace) {
  if (connection.trace && trace == Trace::on) {
    console_printf("Send: ");
    console_write(text);
  }
  if (connection.pending_output.size() + text.size() > output_capacity) flush_output(connection);
  if (text.size() >= output_capacity) {
    write_all(connection, text);
  } else {
    connection.pending_output.append(text);
  }
}

void flush_output(Connection& connection) {
  if (connection.pending_output.empty()) return;
  write_all(connection, connection.pending_output);
  connection.pending_output.clear();
}

std::string_view receive_reply(Connection& connection, ReplyBuffer& buffer, const char* wait_trace,
                               CloseRule close_rule) {
  flush_output(connection);
  const std::size_t limit = buffer.size() - 1;
  std::size_t held = 0;
  buffer[0] = '\0';
  for (;;) {
    if (held == limit) fail(ResultCode::receive_failed);
    long received = read_some(connection, buffer.data() + held, limit - held);
    if (received == 0 && held == 0 && close_rule == CloseRule::tls_close_is_empty_reply &&
        connection_uses_tls(connection)) {
      return {};
    }
    if (received < 1) fail(ResultCode::receive_failed);
    std::string_view piece(buffer.data() + held, static_cast<std::size_t>(received));
    held += piece.size();
    buffer[held] = '\0';
    if (connection.trace) {
      console_printf("Recv:[%d bytes] ", static_cast<int>(piece.size()));
      console_write(piece);
    }
    std::string_view reply(buffer.data(), held);
    if (ends_with_crlf(reply)) return reply;
    if (connection.trace) console_printf("%s", wait_trace);
  }
}

std::string reply_text_of(std::string_view reply) {
  std::string text;
  for (std::size_t i = 3; i < reply.size(); ++i) {
    auto byte = static_cast<unsigned char>(reply[i]);
    if (byte == 0x1F || byte == 0x20) continue;
    if (byte < 0x1F || byte >= 0x80) break;
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

int reply_code_of(std::string_view reply) {
  std::size_t i = reply.find_first_not_of(' ');
  int code = 0;
  // Nine digits at most: a longer run of digits is no reply code and must not overflow.
  for (int digits = 0; i < reply.size() && reply[i] >= '0' && reply[i] <= '9' && digits < 9;
       ++i, ++digits) {
    code = code * 10 + (reply[i] - '0');
  }
  return code;
}

Reply read_reply(Connection& connection, CloseRule close_rule) {
  ReplyBuffer buffer;
  std::string_view reply = receive_reply(connection, buffer, "Waiting CRLF\n", close_rule);
  if (reply.empty()) return {};
  if (refuses(reply)) fail(ResultCode::server_refused, reply_code_of(reply));
  return {reply_code_of(reply), reply_text_of(reply)};
}
