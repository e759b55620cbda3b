#include "net/identify.h"

#include <optional>

#include "core/failure.h"
#include "net/line_io.h"
#include "platform/console.h"

namespace {

constexpr int max_followups = 100;

bool is_final_250(std::string_view reply) {
  return reply.starts_with("250") && reply.find("250 ") != std::string_view::npos;
}

std::optional<std::string> computer_name(const std::string& host_name) {
  return host_name;
}

std::optional<std::string> name_with_domain(const std::string&) {
  std::optional<NetworkIdentity> identity = network_identity();
  if (!identity) return std::nullopt;
  // An empty domain still gives "host." : the server sees that the name is meant to be complete.
  return identity->host_name + "." + identity->domain_name;
}

std::optional<std::string> dotted_address(const std::string& host_name) {
  std::optional<Ipv4Address> address = lookup_host_address(host_name);
  if (!address) return std::nullopt;
  return dotted_address_text(*address);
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
  ReplyBuffer buffer;
  std::string_view reply =
      receive_reply(connection, buffer, "Waiting CRLF..\n", CloseRule::always_fails);
  auto first = static_cast<unsigned char>(reply[0]);
  if (first > '3' && first <= 0x7F) return EhloVerdict::rejected;
  if (is_final_250(reply)) {
    if (connection.trace) console_printf("[250 message ok!]\n");
    return EhloVerdict::accepted;
  }
  for (int i = 0; i < max_followups; ++i) {
    if (read_ehlo_followup(connection) == EhloVerdict::accepted) {
      if (connection.trace) console_printf("[250 message2 ok!]\n");
      return EhloVerdict::accepted;
    }
  }
  return EhloVerdict::rejected;
}

EhloVerdict read_ehlo_followup(Connection& connection) {
  ReplyBuffer buffer;
  std::string_view reply =
      receive_reply(connection, buffer, "Waiting CRLF..\n", CloseRule::always_fails);
  auto first = static_cast<unsigned char>(reply[0]);
  if (first >= '3' && first <= 0x7F) fail(ResultCode::ehlo_followup_refused);
  return is_final_250(reply) ? EhloVerdict::accepted : EhloVerdict::rejected;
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
