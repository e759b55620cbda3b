// The TLS layer under a Connection (OpenSSL 3). OpenSSL is included only by tls.cpp.
#pragma once

#include <cstddef>
#include <string>

#include "net/connection.h"

struct ssl_ctx_st;

// Closes the connection's socket, then frees its TLS session, then the context, in that order.
// Each object that was never made (or was already released) is skipped, so a second call does
// nothing.
void tls_release(Connection& connection, ssl_ctx_st*& context);

// Makes the client context for a secured connection; ends the run with 23 when none can be made.
ssl_ctx_st* create_tls_context();

// Binds a new session from the context to the connection's socket, performs the handshake with
// the server name checked and sent as SNI, traces cipher and certificate names in debug mode, and
// leaves the session in connection.tls_session. Ends the run with 23 or 24.
void tls_connect(Connection& connection, ssl_ctx_st* context, const std::string& server_name);

// Writes up to `length` bytes through the session; the number written, below 1 on failure.
long tls_write(ssl_st* session, const char* bytes, std::size_t length);

// Reads up to `capacity` bytes through the session; the number read, 0 when the peer closed the
// TLS session cleanly, below 0 on failure or an unclean close.
long tls_read(ssl_st* session, char* buffer, std::size_t capacity);

// The version of the TLS library actually linked, e.g. "OpenSSL 3.0.19".
std::string tls_library_version();
