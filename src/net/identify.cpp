#include "net/identify.h"

#include <optional>

#include "core/failure.h"
#include "net/line_io.h"
#include "platform/console.h"

namespace {

std::optional<std::string> computer_name(const std::string& host_name) {
  return host_name;
}

std::optional<std::string> name_with_domain(const std::string&) {
  std::optional<NetworkIdentity> identity = network_identity();
  if (!identity) return std::nullopt;
  // An empty domain still gives "host." : the server sees that the name is meant to be complete.
  return identity->host_name + "." + identity->domain_name;
}

// The address form: dotted for IPv4, the RFC 5321 literal "[IPv6:...]" for IPv6.
std::optional<std::string> dotted_address(const std::string& host_name) {
  std::vector<SocketAddress> addresses = resolve_stream_addresses(host_name, 0);
  if (addresses.empty()) return std::nullopt;
  return ehlo_address_literal(addresses.front());
}

struct IdentificationForm {
  const char* command;
  std::optional<std::string> (*name)(const std::string& host_name);
};

// Servers differ in which greeting name they accept; each form is offered until one is.
const IdentificationForm identification_forms[] = {
    {"EHLO", computer_name},    {"HELO", computer_name},  {"EHLO", name_with_domain},
    {"HELO", name_with_domain}, {"EHLO", dotted_address}, {"HELO", dotted_address},
};

std::string local_host_name(const Connection& connection, const std::string& program_name) {
  HostNameResult host = local_computer_name();
  if (host.error != 0) {
    if (connection.trace) {
      console_printf("%s: gethostname():winsock error:%d\n", program_name.c_str(), host.error);
    }
    fail(ResultCode::host_name_unavailable);
  }
  return host.name;
}

}  // namespace

EhloVerdict read_ehlo_reply(Connection& connection) {
  SmtpReply reply = receive_reply(connection, "Waiting CRLF..\n", CloseRule::always_fails);
  std::string detail = reply_one_line(reply.text);
  if (reply.malformed) {
    // Once the server has said 250, anything but more 250 lines means the dialogue is out of step.
    if (reply.code == 250) fail(ResultCode::ehlo_followup_refused, 0, detail);
    fail(ResultCode::server_refused, reply.code, detail);
  }
  if (reply.code >= 400 && reply.code <= 599) return EhloVerdict::rejected;
  if (!reply_meets(reply, ReplyExpectation::positive_completion)) {
    fail(ResultCode::server_refused, reply.code, detail);
  }
  if (connection.trace) console_printf("[250 message ok!]\n");
  return EhloVerdict::accepted;
}

std::string identify_client(Connection& connection, const std::string& program_name,
                            const std::string& helo_name) {
  std::string host_name = local_host_name(connection, program_name);
  // A configured name takes the place of the computer's own; the other forms follow as ever.
  const std::string& first_name = helo_name.empty() ? host_name : helo_name;
  for (const IdentificationForm& form : identification_forms) {
    std::optional<std::string> name =
        form.name(form.name == computer_name ? first_name : host_name);
    if (!name) continue;
    send_text(connection, std::string(form.command) + " " + *name + "\r\n");
    if (read_ehlo_reply(connection) == EhloVerdict::accepted) break;
  }
  return host_name;
}
