/*
 * Carries SMTP bytes over a plain or TLS connection. Sent texts gather in the connection's buffer
 * and leave in one write, at the latest right before a reply is read, while received pieces feed
 * the reply reader until it holds a whole reply. A time limit covers each whole reply and each
 * write; running out, or any failed read or write, ends the run through fail.
 */
#include "net/line_io.h"

#include "core/failure.h"
#include "net/tls.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace {

// A command, a header or a run of body lines and attachment pieces leaves in one write; a text at
// least this long goes out directly instead of being copied into the buffer first.
constexpr std::size_t output_capacity = 65536;

constexpr std::size_t read_capacity = 4096;

// On TLS the session reports whether its last call timed out; a plain socket's result is compared
// with the time-out value.
bool timed_out(const Connection& connection, long result) {
  if (connection_uses_tls(connection)) return tls_timed_out(connection.tls_session.get());
  return result == socket_timed_out;
}

void write_all(Connection& connection, std::string_view bytes) {
  while (!bytes.empty()) {
    long written = connection_uses_tls(connection)
                       ? tls_write(connection.tls_session.get(), bytes.data(), bytes.size())
                       : socket_send(connection.socket.get(), bytes.data(), bytes.size());
    // Zero or below ends the run; a positive count may cover only part of the bytes, so the loop
    // writes the rest.
    if (written < 1) {
      if (timed_out(connection, written)) {
        fail_with_detail(ResultCode::send_failed,
                         "orvel: the server took no data for " + time_limit_text(connection));
      }
      fail(ResultCode::send_failed);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

long read_some(Connection& connection, char* buffer, std::size_t capacity) {
  return connection_uses_tls(connection)
             ? tls_read(connection.tls_session.get(), buffer, capacity)
             : socket_receive(connection.socket.get(), buffer, capacity);
}

// The limit is on the whole reply: each wait gets what is left of it, so a server that sends a
// byte now and then cannot hold the run. One system call per read, none per byte.
void limit_next_read(Connection& connection, std::uint32_t started) {
  if (connection.timeout_ms <= 0) return;
  // The difference is taken in 32 bits so that a counter wrap still gives the true span. For
  // example, a 30000 ms limit with 12000 ms spent leaves 18000 ms for this read.
  std::int64_t spent = static_cast<std::uint32_t>(tick_count_ms() - started);
  std::int64_t left = connection.timeout_ms - spent;
  if (left <= 0) {
    fail_with_detail(ResultCode::receive_failed,
                     "orvel: no reply from the server within " + time_limit_text(connection));
  }
  socket_set_receive_timeout(connection.socket.get(), left);
}

}  // namespace

void send_text(Connection& connection, std::string_view text, Trace trace) {
  if (connection.trace && trace == Trace::on) {
    console_printf("Send: ");
    console_write(text);
  }
  // The buffer never passes its capacity. With 60000 bytes pending, a 10000-byte text first
  // flushes those 60000 bytes and is then buffered. A text sent directly is also preceded by the
  // flush, so the order of output holds.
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

SmtpReply receive_reply(Connection& connection, const char* wait_trace, CloseRule close_rule) {
  // The buffered command must reach the server before its reply can come.
  flush_output(connection);
  std::uint32_t started = tick_count_ms();
  char buffer[read_capacity];
  for (bool first_read = true;; first_read = false) {
    // An earlier read may already hold the next whole reply, so the reader is asked before reading
    // again.
    if (std::optional<SmtpReply> reply = connection.replies.take()) return std::move(*reply);
    if (!first_read && connection.trace) console_printf("%s", wait_trace);
    limit_next_read(connection, started);
    long received = read_some(connection, buffer, sizeof buffer);
    // A TLS close with no bytes pending counts as an empty reply only under the rule that allows
    // it; otherwise a zero read fails.
    if (received == 0 && !connection.replies.holds_bytes() &&
        close_rule == CloseRule::tls_close_is_empty_reply && connection_uses_tls(connection)) {
      return {};
    }
    if (received < 1) {
      if (timed_out(connection, received)) {
        fail_with_detail(ResultCode::receive_failed,
                         "orvel: no reply from the server within " + time_limit_text(connection));
      }
      fail(ResultCode::receive_failed);
    }
    std::string_view piece(buffer, static_cast<std::size_t>(received));
    if (connection.trace) {
      console_printf("Recv:[%d bytes] ", static_cast<int>(piece.size()));
      console_write(piece);
    }
    connection.replies.feed(piece);
  }
}

std::string reply_text_of(std::string_view reply) {
  std::string text;
  // Skips the three-digit code, drops spaces and 0x1F, and stops at CR or any other control or
  // non-ASCII byte, so "250 2.0.0 Ok\r\n" gives "2.0.0Ok".
  for (std::size_t i = 3; i < reply.size(); ++i) {
    auto byte = static_cast<unsigned char>(reply[i]);
    if (byte == 0x1F || byte == 0x20) continue;
    if (byte < 0x1F || byte >= 0x80) break;
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

Reply read_reply(Connection& connection, ReplyExpectation expectation, CloseRule close_rule) {
  SmtpReply reply = receive_reply(connection, "Waiting CRLF\n", close_rule);
  if (reply.text.empty() && close_rule == CloseRule::tls_close_is_empty_reply) return {};
  if (!reply_meets(reply, expectation)) {
    fail(ResultCode::server_refused, reply.code, reply_one_line(reply.text));
  }
  return {reply.code, reply_text_of(reply.text)};
}
