// A TCP connection to one server, optionally carrying a TLS session. It owns its socket and its
// TLS objects: they are released when it goes, the socket first, then the session, then the
// context, as OpenSSL needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/result_code.h"
#include "net/smtp_reply.h"
#include "platform/socket_handle.h"
#include "platform/sockets.h"

struct ssl_st;
struct ssl_ctx_st;

struct TlsSessionRelease {
  void operator()(ssl_st* session) const;
};
struct TlsContextRelease {
  void operator()(ssl_ctx_st* context) const;
};
using TlsSessionHandle = std::unique_ptr<ssl_st, TlsSessionRelease>;
using TlsContextHandle = std::unique_ptr<ssl_ctx_st, TlsContextRelease>;

struct Connection {
  // Declared in the reverse of the order in which they must be released.
  TlsContextHandle tls_context;
  TlsSessionHandle tls_session;  // attached by tls_connect; null on a plain connection
  SocketHandle socket;
  // Debug mode: every text sent and every piece received is traced.
  bool trace = false;
  // Texts given to send_text wait here until a reply is about to be read or the buffer fills,
  // so that a command and its data leave in as few segments as possible.
  std::string pending_output;
  // Bytes received and not yet taken as a reply: a reply in pieces, or the start of the next one.
  SmtpReplyReader replies;
  // How long the connect, the handshake, each reply and each write's progress may take; 0 or
  // below: no limit.
  std::int64_t timeout_ms = 0;
};

struct ServerAddress {
  std::string name;
  int port = 0;
  // What a failed connect ends the run with: 8 for the mail server, 20 for the POP3 server.
  ResultCode connect_failure = ResultCode::connect_failed;
};

// "N s": the connection's time limit as the detail lines give it.
inline std::string time_limit_text(const Connection& connection) {
  return std::to_string(connection.timeout_ms / 1000) + " s";
}

// The first of the addresses, in their order, that accepts a connection within `timeout_ms`
// each; its failure when none does (the last attempt's, so a time-out shows as one).
ConnectResult connect_to_first(const std::vector<SocketAddress>& addresses,
                               std::int64_t timeout_ms);

// Connects to the server: every address its name resolves to (both families, IPv6 literals with or
// without brackets), in the resolver's order, each attempt bounded by the connection's time limit,
// until one connects; then the limit is put on the socket's writes. Fails with 13 when the name
// cannot be resolved, with 7 when no socket can be made, and with the server's connect_failure
// when no address connects (with a detail line when the last attempt timed out).
void open_connection(Connection& connection, const ServerAddress& server);

// True when reads and writes go through the attached TLS session.
inline bool connection_uses_tls(const Connection& connection) {
  return connection.tls_session != nullptr;
}
