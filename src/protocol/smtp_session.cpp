#include "protocol/smtp_session.h"

#include "driver/result.h"
#include "driver/run_settings.h"
#include "message/body.h"
#include "message/header.h"
#include "net/identify.h"
#include "net/line_io.h"
#include "net/tls.h"
#include "protocol/envelope.h"
#include "protocol/smtp_auth.h"

std::string sender_display_name;
std::string sender_address;
std::string to_header;
std::string cc_header;
std::uint32_t session_start_tick = 0;
CalendarTime session_time{};

namespace {

void command(Connection& connection, std::string_view text) {
  send_text(connection, text);
  read_reply(connection);
}

// Plain: the greeting. SMTP over TLS: the handshake comes before any byte is read. STARTTLS: the
// whole plain identification first, as servers expect EHLO before they offer the switch.
void open_dialogue(Connection& connection) {
  const RunSettings& run = run_settings;
  if (run.smtp_ssl != 1) {
    read_reply(connection);
  } else if (run.starttls != 1) {
    tls_connect(connection, run.smtp_tls_context, run.mail_server);
    read_reply(connection);
  } else {
    read_reply(connection);
    identify_client(connection);
    command(connection, "STARTTLS\r\n");
    tls_connect(connection, run.smtp_tls_context, run.mail_server);
  }
}

void announce_sender(Connection& connection) {
  SenderSplit sender = split_sender(run_settings.mail_from);
  sender_display_name = std::move(sender.display_name);
  sender_address = std::move(sender.address);
  command(connection, sender.mail_from);
}

void announce_recipients(Connection& connection) {
  to_header = "To:";
  cc_header = "Cc:";
  for (const RecipientEntry& entry : recipient_entries(run_settings.recipients)) {
    add_recipient_line(entry, to_header, cc_header);
    command(connection, "RCPT TO:<" + recipient_address(entry.text) + ">\r\n");
  }
  finish_recipient_fields(to_header, cc_header);
}

void send_message() {
  send_message_header();
  send_message_body();
  if (run_settings.attachments_staged) send_attachment_parts();
}

void close_session(Connection& connection) {
  socket_close(connection.socket);
  connection.socket = -1;
  run_settings.recipients.clear();
  run_settings.attachment_names.clear();
}

}  // namespace

void smtp_session() {
  RunSettings& run = run_settings;
  Connection& connection = run.smtp_connection;
  session_time = calendar_time_now();
  if (int code = open_connection(connection); code != 0) terminate_run(code);
  open_dialogue(connection);
  session_start_tick = tick_count_ms();
  identify_client(connection);
  smtp_authenticate(connection);
  announce_sender(connection);
  announce_recipients(connection);
  command(connection, "DATA\r\n");
  send_message();
  command(connection, "\r\n.\r\n");
  send_text(connection, "QUIT\r\n");
  read_reply(connection, CloseRule::tls_close_is_empty_reply);
  close_session(connection);
}
