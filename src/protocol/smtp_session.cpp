/*
 * Runs one SMTP transaction over a Connection that lives only for this call. smtp_session sets
 * trace and timeout, connects, and lets open_dialogue read the greeting and bring in TLS as
 * smtp_ssl and starttls choose. It then identifies, authenticates, announces sender and
 * recipients, and sends header, body and attachments between DATA and the end marker. Each command
 * is one write followed by one checked reply, so the steps keep the order of the dialogue.
 */
#include "protocol/smtp_session.h"

#include "message/body.h"
#include "message/envelope.h"
#include "message/header.h"
#include "net/identify.h"
#include "net/line_io.h"
#include "net/tls.h"
#include "protocol/smtp_auth.h"

namespace {

// The reply must meet `expectation`; DATA and STARTTLS pass their own, every other command takes
// positive completion.
void command(Connection& connection, std::string_view text,
             ReplyExpectation expectation = ReplyExpectation::positive_completion) {
  send_text(connection, text);
  read_reply(connection, expectation);
}

ServerAddress mail_server_of(const SessionInputs& in) {
  const Settings& settings = in.settings;
  // The port depends only on smtp_ssl being exactly 1, so a STARTTLS session also connects to
  // smtps_port.
  return {in.options.mail_server, settings.smtp_ssl == 1 ? settings.smtps_port : settings.smtp_port,
          ResultCode::connect_failed};
}

// Plain: the greeting. SMTP over TLS: the handshake comes before any byte is read. STARTTLS: the
// whole plain identification first, as servers expect EHLO before they offer the switch.
void open_dialogue(Connection& connection, const SessionInputs& in) {
  const Settings& settings = in.settings;
  const ReplyExpectation greeting = ReplyExpectation::positive_completion;
  // Any smtp_ssl other than 1 is plain, whatever starttls says.
  if (settings.smtp_ssl != 1) {
    read_reply(connection, greeting);
  } else if (settings.starttls != 1) {
    tls_connect(connection, in.options.mail_server);
    read_reply(connection, greeting);
  } else {
    // With STARTTLS the client identifies here in plain, and smtp_session identifies again after
    // this returns, now over TLS.
    read_reply(connection, greeting);
    identify_client(connection, in.options.program_name, in.settings.helo_name);
    command(connection, "STARTTLS\r\n", ReplyExpectation::service_ready);
    tls_connect(connection, in.options.mail_server);
  }
}

void announce(Connection& connection, const MessageEnvelope& envelope) {
  // Each RCPT reply is read and checked before the next address is sent.
  command(connection, envelope.sender.mail_from);
  for (const std::string& address : envelope.recipient_addresses) {
    command(connection, "RCPT TO:<" + address + ">\r\n");
  }
}

std::size_t send_message(Connection& connection, const SessionInputs& in,
                         const MessageEnvelope& envelope, const SessionFacts& session) {
  // The count starts with what staging already replaced; only the body adds to it here, and
  // attachments are sent only when staging is complete.
  std::size_t replaced = in.staging.replaced_characters;
  send_message_header(connection, {in.options, in.staging, envelope, session, replaced});
  BodyInputs body{in.options, in.staging, session.start_tick};
  replaced += send_message_body(connection, body);
  if (in.staging.complete) send_attachment_parts(connection, body);
  return replaced;
}

}  // namespace

std::size_t smtp_session(const SessionInputs& inputs) {
  Connection connection;
  connection.trace = inputs.options.debug_mode;
  // Zero or a negative setting leaves the connection's own timeout in place; for example, 30
  // becomes 30000 ms.
  if (inputs.settings.smtp_timeout_s > 0) {
    connection.timeout_ms = static_cast<std::int64_t>(inputs.settings.smtp_timeout_s) * 1000;
  }
  SessionFacts session;
  session.session_time = calendar_time_now();
  if (inputs.settings.smtp_ssl == 1) {
    // Created before connecting for both immediate TLS and STARTTLS, because both handshakes use
    // it.
    connection.tls_context = create_tls_context();
  }
  ServerAddress server = mail_server_of(inputs);
  open_connection(connection, server);
  open_dialogue(connection, inputs);
  // Taken after the greeting and any immediate TLS, and handed to the body through SessionFacts.
  session.start_tick = tick_count_ms();
  session.local_host_name =
      identify_client(connection, inputs.options.program_name, inputs.settings.helo_name);
  // The server address actually connected to is passed on, so OAUTHBEARER names the same host and
  // port.
  smtp_authenticate(connection, {inputs.settings, server, inputs.access_token.text()});
  MessageEnvelope envelope =
      make_envelope(inputs.options.mail_from, inputs.options.recipients, inputs.options.charset);
  announce(connection, envelope);
  command(connection, "DATA\r\n", ReplyExpectation::start_mail_input);
  std::size_t replaced = send_message(connection, inputs, envelope, session);
  // The leading CRLF ends the last body line; the reply to this marker is the server's verdict on
  // the message.
  command(connection, "\r\n.\r\n");
  send_text(connection, "QUIT\r\n");
  // Only the QUIT reply is read with this close rule, since the message was already accepted
  // above.
  read_reply(connection, ReplyExpectation::positive_completion,
             CloseRule::tls_close_is_empty_reply);
  return replaced;
}
