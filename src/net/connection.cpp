/*
 * Opens the TCP connection: the server name is resolved, its addresses are tried in order, and the
 * first socket that connects is handed to the Connection along with its time limits.
 */
#include "net/connection.h"

#include "core/failure.h"

ConnectResult connect_to_first(const std::vector<SocketAddress>& addresses,
                               std::int64_t timeout_ms) {
  ConnectResult result;
  // Starts as failed so that an empty address list returns a failure.
  result.failure = ConnectFailure::failed;
  for (const SocketAddress& address : addresses) {
    result = socket_connect_within(address, timeout_ms);
    // Success ends the search, and so does no_socket: the remaining addresses are not tried.
    if (result.failure == ConnectFailure::none || result.failure == ConnectFailure::no_socket)
      break;
  }
  return result;
}

void open_connection(Connection& connection, const ServerAddress& server) {
  if (server.name.empty()) fail(ResultCode::host_name_unavailable);
  std::vector<SocketAddress> addresses =
      resolve_stream_addresses(server.name, static_cast<std::uint16_t>(server.port));
  if (addresses.empty()) fail(ResultCode::host_name_unavailable);
  ConnectResult result = connect_to_first(addresses, connection.timeout_ms);
  if (result.failure == ConnectFailure::none) {
    connection.socket.reset(result.socket);
    // Reads are limited again for each reply; this limit is what bounds a TLS handshake's reads.
    socket_set_send_timeout(result.socket, connection.timeout_ms);
    socket_set_receive_timeout(result.socket, connection.timeout_ms);
    return;
  }
  // A missing socket maps to its own code, a time-out on the last attempt adds a detail line, and
  // every other failure uses the server's connect_failure.
  if (result.failure == ConnectFailure::no_socket) fail(ResultCode::socket_create_failed);
  if (result.failure == ConnectFailure::timed_out) {
    fail_with_detail(server.connect_failure, "orvel: connecting to " + server.name +
                                                 " timed out after " + time_limit_text(connection));
  }
  fail(server.connect_failure);
}
