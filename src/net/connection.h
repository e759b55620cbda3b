// A TCP connection to one server, optionally carrying a TLS session.
#pragma once

#include <cstddef>
#include <string>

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
