// The TLS layer under a Connection (OpenSSL 3). OpenSSL is included only by tls.cpp.
#pragma once

#include <cstddef>
#include <string>

#include "net/connection.h"

// Makes the client context for a secured connection: TLS 1.2 or newer, server certificate verified
// against the system trust store, which SSL_CERT_FILE and SSL_CERT_DIR override. Fails with 23 when
// no context can be made.
TlsContextHandle create_tls_context();

// Makes a session from the connection's context, attaches it to the connection (so that the
// connection releases it whatever happens next) and performs the handshake on the connection's
// socket. The certificate must name `server_name`: an address literal among its IP addresses, a
// host name among its DNS names (and the host name is sent as SNI). With the connection's trace
// on, traces the cipher, then the certificate's subject and issuer. Fails with 23 when an object
// is missing, or with 24 after printing the OpenSSL error queue on standard error when the
// handshake fails (with a detail line instead when it timed out).
void tls_connect(Connection& connection, const std::string& server_name);

// Whether the last failed read or write of the session met the socket's time limit.
bool tls_timed_out(ssl_st* session);

// Writes up to `length` bytes through the session; the number written, below 1 on failure.
long tls_write(ssl_st* session, const char* bytes, std::size_t length);

// Reads up to `capacity` bytes through the session; the number read, 0 when the peer closed the
// TLS session cleanly, below 0 on failure or an unclean close.
long tls_read(ssl_st* session, char* buffer, std::size_t capacity);

// The version of the TLS library actually linked, e.g. "OpenSSL 3.0.19".
std::string tls_library_version();
