#include "net/connection.h"

#include "driver/result.h"
#include "driver/run_settings.h"

namespace {

struct ServerChoice {
  const std::string& name;
  int port;
  int connect_failure;
};

ServerChoice server_of(ServerKind kind) {
  const RunSettings& run = run_settings;
  if (kind == ServerKind::pop3) {
    return {run.pop3_server, run.pop_ssl == 1 ? run.pops_port : run.pop3_port,
            result_pop3_connect_failed};
  }
  return {run.mail_server, run.smtp_ssl == 1 ? run.smtps_port : run.smtp_port,
          result_connect_failed};
}

int tls_switch_of(ServerKind kind) {
  return kind == ServerKind::pop3 ? run_settings.pop_ssl : run_settings.smtp_ssl;
}

}  // namespace

int open_connection(Connection& connection) {
  connection.socket = socket_create();
  if (connection.socket < 0) return result_socket_create_failed;
  ServerChoice server = server_of(connection.kind);
  Ipv4Address address = resolve_host(server.name);
  if (!socket_connect(connection.socket, address, static_cast<std::uint16_t>(server.port))) {
    return server.connect_failure;
  }
  return 0;
}

Ipv4Address resolve_host(const std::string& name) {
  if (name.empty()) terminate_run(result_host_name_unavailable);
  if (std::optional<Ipv4Address> dotted = parse_dotted_address(name)) return *dotted;
  std::optional<Ipv4Address> found = lookup_host_address(name);
  if (!found) terminate_run(result_host_name_unavailable);
  return *found;
}

bool connection_uses_tls(const Connection& connection) {
  return connection.tls_session != nullptr && tls_switch_of(connection.kind) == 1;
}
