#include "net/tls.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include "platform/sockets.h"

void tls_release(Connection& connection, ssl_ctx_st*& context) {
  if (connection.socket >= 0) {
    socket_close(connection.socket);
    connection.socket = -1;
  }
  if (connection.tls_session != nullptr) {
    SSL_free(connection.tls_session);
    connection.tls_session = nullptr;
  }
  if (context != nullptr) {
    SSL_CTX_free(context);
    context = nullptr;
  }
}

#include "driver/result.h"

// Replaced by the verified TLS client context when TLS lands.
ssl_ctx_st* create_tls_context() {
  terminate_run(result_tls_missing_object);
}
void tls_connect(Connection&, ssl_ctx_st*, const std::string&) {
  terminate_run(result_tls_failed);
}

std::string tls_library_version() {
  return std::string("OpenSSL ") + OpenSSL_version(OPENSSL_VERSION_STRING);
}
