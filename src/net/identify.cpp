#include "net/identify.h"

#include <optional>

#include "driver/result.h"
#include "driver/run_settings.h"
#include "net/line_io.h"
#include "platform/console.h"

std::string local_host_name;

namespace {

constexpr int max_followups = 100;

ReplyBuffer ehlo_reply_buffer;
ReplyBuffer ehlo_followup_buffer;

bool is_final_250(std::string_view reply) {
  return reply.starts_with("250") && reply.find("250 ") != std::string_view::npos;
}

std::optional<std::string> computer_name() {
  return local_host_name;
}

std::optional<std::string> name_with_domain() {
  std::optional<NetworkIdentity> identity = network_identity();
  if (!identity) return std::nullopt;
  // An empty domain still gives "host." : the server sees that the name is meant to be complete.
  return identity->host_name + "." + identity->domain_name;
}

std::optional<std::string> dotted_address() {
  std::optional<Ipv4Address> address = lookup_host_address(local_host_name);
  if (!address) return std::nullopt;
  return dotted_address_text(*address);
}

struct IdentificationForm {
  const char* command;
  std::optional<std::string> (*name)();
};

// Servers differ in which greeting name they accept; each form is offered until one is.
const IdentificationForm identification_forms[] = {
    {"EHLO", computer_name},    {"HELO", computer_name},  {"EHLO", name_with_domain},
    {"HELO", name_with_domain}, {"EHLO", dotted_address}, {"HELO", dotted_address},
};

void fill_local_host_name() {
  HostNameResult host = local_computer_name();
  if (host.error != 0) {
    if (run_settings.debug_mode) {
      console_printf("%s: gethostname():winsock error:%d\n", run_settings.program_name.c_str(),
                     host.error);
    }
    terminate_run(result_host_name_unavailable);
  }
  local_host_name = host.name;
}

}  // namespace

EhloVerdict read_ehlo_reply(Connection& connection) {
  std::string_view reply =
      receive_reply(connection, ehlo_reply_buffer, "Waiting CRLF..\n", CloseRule::always_fails);
  auto first = static_cast<unsigned char>(reply[0]);
  if (first > '3' && first <= 0x7F) return EhloVerdict::rejected;
  copy_reply_text(reply);
  if (is_final_250(reply)) {
    if (run_settings.debug_mode) console_printf("[250 message ok!]\n");
    return EhloVerdict::accepted;
  }
  for (int i = 0; i < max_followups; ++i) {
    if (read_ehlo_followup(connection) == EhloVerdict::accepted) {
      if (run_settings.debug_mode) console_printf("[250 message2 ok!]\n");
      return EhloVerdict::accepted;
    }
  }
  return EhloVerdict::rejected;
}

EhloVerdict read_ehlo_followup(Connection& connection) {
  std::string_view reply =
      receive_reply(connection, ehlo_followup_buffer, "Waiting CRLF..\n", CloseRule::always_fails);
  auto first = static_cast<unsigned char>(reply[0]);
  if (first >= '3' && first <= 0x7F) terminate_run(result_ehlo_followup_refused);
  copy_reply_text(reply);
  return is_final_250(reply) ? EhloVerdict::accepted : EhloVerdict::rejected;
}

void identify_client(Connection& connection) {
  fill_local_host_name();
  for (const IdentificationForm& form : identification_forms) {
    std::optional<std::string> name = form.name();
    if (!name) continue;
    send_text(connection, std::string(form.command) + " " + *name + "\r\n");
    if (read_ehlo_reply(connection) == EhloVerdict::accepted) return;
  }
}
