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

long tls_write(ssl_st* session, const char* bytes, std::size_t length) {
  std::size_t written = 0;
  if (SSL_write_ex(session, bytes, length, &written) != 1) return -1;
  return static_cast<long>(written);
}

long tls_read(ssl_st* session, char* buffer, std::size_t capacity) {
  std::size_t received = 0;
  if (SSL_read_ex(session, buffer, capacity, &received) == 1) return static_cast<long>(received);
  return SSL_get_error(session, 0) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
}

std::string tls_library_version() {
  return std::string("OpenSSL ") + OpenSSL_version(OPENSSL_VERSION_STRING);
}
