#include "net/connection.h"

#include "core/failure.h"

void open_connection(Connection& connection, const ServerAddress& server) {
  connection.socket.reset(socket_create());
  if (!connection.socket.is_open()) fail(ResultCode::socket_create_failed);
  Ipv4Address address = resolve_host(server.name);
  if (!socket_connect(connection.socket.get(), address, static_cast<std::uint16_t>(server.port))) {
    fail(server.connect_failure);
  }
}

Ipv4Address resolve_host(const std::string& name) {
  if (name.empty()) fail(ResultCode::host_name_unavailable);
  if (std::optional<Ipv4Address> dotted = parse_dotted_address(name)) return *dotted;
  std::optional<Ipv4Address> found = lookup_host_address(name);
  if (!found) fail(ResultCode::host_name_unavailable);
  return *found;
}
