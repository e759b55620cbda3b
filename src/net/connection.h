// A TCP connection to one server, optionally carrying a TLS session.
#pragma once

#include <cstddef>
#include <string>

#include "platform/sockets.h"

struct ssl_st;

enum class ServerKind { smtp, pop3 };

struct Connection {
  int socket = -1;
  // Attached by tls_connect; null on a plain connection and, under STARTTLS, until the handshake.
  ssl_st* tls_session = nullptr;
  ServerKind kind = ServerKind::smtp;
  // Texts given to send_text wait here until a reply is about to be read or the buffer fills,
  // so that a command and its data leave in as few segments as possible.
  std::string pending_output;
};

inline Connection make_connection(ServerKind kind) {
  Connection connection;
  connection.kind = kind;
  return connection;
}

// Creates the socket and connects it to the server of the connection's kind: mail_server on
// smtps_port or smtp_port (by smtp_ssl), or pop3_server on pops_port or pop3_port (by pop_ssl).
// Returns 0 when connected, 7 when no socket can be made, 8 (SMTP) or 20 (POP3) when the connect
// fails; the caller decides what to do with the code. A name that cannot be resolved ends the run
// with 13 at once.
int open_connection(Connection& connection);

// The IPv4 address of a dotted address or a host name (the first address found). An empty or
// unresolvable name ends the run with 13.
Ipv4Address resolve_host(const std::string& name);

// True when reads and writes go through the attached TLS session: a session is attached and the
// TLS switch of the connection's kind (smtp_ssl or pop_ssl) is exactly 1.
bool connection_uses_tls(const Connection& connection);
