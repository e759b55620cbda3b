// The TLS layer under a Connection (OpenSSL 3). OpenSSL is included only by tls.cpp.
#pragma once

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

// The version of the TLS library actually linked, e.g. "OpenSSL 3.0.19".
std::string tls_library_version();
