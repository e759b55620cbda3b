#include "net/tls.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

#include "core/failure.h"
#include "platform/console.h"
#include "platform/sockets.h"
#include "platform/threads.h"

namespace {

// The session reaches its socket through the platform layer rather than through OpenSSL's own
// socket code, whose writes would raise SIGPIPE when the server has gone away.
struct SocketLink {
  int socket;
  bool at_end;     // the last read met the peer's close
  bool timed_out;  // a read or write met the socket's time limit
};

SocketLink* link_of(BIO* bio) {
  return static_cast<SocketLink*>(BIO_get_data(bio));
}

int link_write(BIO* bio, const char* bytes, std::size_t length, std::size_t* written) {
  BIO_clear_retry_flags(bio);
  long sent = socket_send(link_of(bio)->socket, bytes, length);
  if (sent < 1) {
    link_of(bio)->timed_out = sent == socket_timed_out;
    return 0;
  }
  *written = static_cast<std::size_t>(sent);
  return 1;
}

int link_read(BIO* bio, char* buffer, std::size_t capacity, std::size_t* received) {
  BIO_clear_retry_flags(bio);
  long got = socket_receive(link_of(bio)->socket, buffer, capacity);
  if (got < 1) {
    link_of(bio)->at_end = got == 0;
    link_of(bio)->timed_out = got == socket_timed_out;
    return 0;
  }
  *received = static_cast<std::size_t>(got);
  return 1;
}

// OpenSSL tells a peer that vanished mid-record from a failed read by asking for the end of
// file; a flush has nothing to do, as every write goes straight to the socket.
long link_control(BIO* bio, int command, long, void*) {
  switch (command) {
    case BIO_CTRL_EOF:
      return link_of(bio)->at_end ? 1 : 0;
    case BIO_CTRL_FLUSH:
      return 1;
    default:
      return 0;
  }
}

int link_destroy(BIO* bio) {
  delete link_of(bio);
  BIO_set_data(bio, nullptr);
  return 1;
}

BIO_METHOD* make_link_method() {
  BIO_METHOD* method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "orvel socket");
  if (method == nullptr) return nullptr;
  BIO_meth_set_write_ex(method, link_write);
  BIO_meth_set_read_ex(method, link_read);
  BIO_meth_set_ctrl(method, link_control);
  BIO_meth_set_destroy(method, link_destroy);
  return method;
}

// Made once for the whole process and never freed: both threads may use it, one after the other.
BIO_METHOD* link_method() {
  static BIO_METHOD* const method = make_link_method();
  return method;
}

// A BIO over the socket, or null when none can be made.
BIO* make_socket_link(int socket) {
  if (link_method() == nullptr) return nullptr;
  BIO* bio = BIO_new(link_method());
  if (bio == nullptr) return nullptr;
  BIO_set_data(bio, new SocketLink{socket, false, false});
  BIO_set_init(bio, 1);
  return bio;
}

// An address literal (IPv4, or IPv6 with or without brackets) must be named in the certificate's
// IP addresses; a host name in its DNS names only, never in the subject's common name (RFC 9525),
// and it also goes out as SNI, which has no place for address literals.
bool expect_server_name(SSL* session, const std::string& server_name) {
  std::string name = server_name;
  if (name.size() > 2 && name.front() == '[' && name.back() == ']')
    name = name.substr(1, name.size() - 2);
  if (parse_address_literal(name, 0)) {
    return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session), name.c_str()) == 1;
  }
  SSL_set_hostflags(session,
                    X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
  return SSL_set1_host(session, name.c_str()) == 1 &&
         SSL_set_tlsext_host_name(session, name.c_str()) == 1;
}

bool link_timed_out(SSL* session) {
  BIO* bio = SSL_get_rbio(session);
  return bio != nullptr && link_of(bio) != nullptr && link_of(bio)->timed_out;
}

// Once the runner has given up on the POP before SMTP worker, the time-out is the run's result
// and the worker's handshake, cut short by it, has nothing to report.
bool reporting() {
  return !worker_abandoned();
}

bool tracing(const Connection& connection) {
  return connection.trace && reporting();
}

// The handshake failed: OpenSSL's own account goes to standard error. A certificate that did not
// verify is named there only as "certificate verify failed", so the reason is added.
[[noreturn]] void fail_handshake(SSL* session, const Connection& connection) {
  if (!reporting()) fail(ResultCode::tls_failed);
  if (link_timed_out(session)) {
    fail_with_detail(ResultCode::tls_failed, "orvel: the TLS handshake timed out after " +
                                                 std::to_string(connection.timeout_ms / 1000) +
                                                 " s");
  }
  long verdict = SSL_get_verify_result(session);
  if (verdict != X509_V_OK) {
    ERR_new();
    ERR_set_debug(nullptr, 0, "tls_connect");
    ERR_set_error(ERR_LIB_SSL, SSL_R_CERTIFICATE_VERIFY_FAILED, "verify error:num=%ld:%s", verdict,
                  X509_verify_cert_error_string(verdict));
  }
  ERR_print_errors_fp(stderr);
  fail(ResultCode::tls_failed);
}

void trace_cipher(SSL* session) {
  const SSL_CIPHER* cipher = SSL_get_current_cipher(session);
  console_printf("SSL connection using %s ", SSL_CIPHER_get_name(cipher));
  console_printf("- %s\n", SSL_CIPHER_get_version(cipher));
}

// Makes the one-line form of a certificate name and traces it; 23 when there is none.
struct CertificateRelease {
  void operator()(X509* certificate) const { X509_free(certificate); }
};

void trace_name(X509_NAME* name, const char* trace_format, bool trace) {
  char* text = name == nullptr ? nullptr : X509_NAME_oneline(name, nullptr, 0);
  if (text == nullptr) fail(ResultCode::tls_missing_object);
  if (trace) console_printf(trace_format, text);
  OPENSSL_free(text);
}

void trace_certificate(SSL* session, bool trace) {
  std::unique_ptr<X509, CertificateRelease> certificate(SSL_get1_peer_certificate(session));
  if (certificate == nullptr) fail(ResultCode::tls_missing_object);
  trace_name(X509_get_subject_name(certificate.get()), "X509 subject_name: %s\n", trace);
  trace_name(X509_get_issuer_name(certificate.get()), "X509 issuer_name: %s\n", trace);
}

}  // namespace

void TlsSessionRelease::operator()(ssl_st* session) const {
  SSL_free(session);
}

void TlsContextRelease::operator()(ssl_ctx_st* context) const {
  SSL_CTX_free(context);
}

TlsContextHandle create_tls_context() {
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  TlsContextHandle context(SSL_CTX_new(TLS_client_method()));
  if (context == nullptr) fail(ResultCode::tls_missing_object);
  // SSL 3, TLS 1.0 and TLS 1.1 are broken (RFC 8996): nothing older than 1.2 in any mode, whatever
  // the system's defaults allow.
  if (SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) != 1) {
    fail(ResultCode::tls_missing_object);
  }
  // The system store, or SSL_CERT_FILE and SSL_CERT_DIR when they are set. A store that cannot be
  // read leaves nothing trusted, and the handshake then fails with the reason.
  SSL_CTX_set_default_verify_paths(context.get());
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
  return context;
}

void tls_connect(Connection& connection, const std::string& server_name) {
  // Plain bytes that arrived after the reply to STARTTLS were sent before the switch: taking them
  // as replies inside the secured session would let anyone on the path answer for the server.
  connection.replies = SmtpReplyReader{};
  SSL* session =
      connection.tls_context == nullptr ? nullptr : SSL_new(connection.tls_context.get());
  if (session == nullptr) fail(ResultCode::tls_missing_object);
  connection.tls_session.reset(session);
  BIO* link = make_socket_link(connection.socket.get());
  if (link == nullptr) fail(ResultCode::tls_missing_object);
  SSL_set_bio(session, link, link);
  if (!expect_server_name(session, server_name)) fail(ResultCode::tls_missing_object);

  ERR_clear_error();
  if (SSL_connect(session) != 1) fail_handshake(session, connection);
  if (tracing(connection)) trace_cipher(session);
  trace_certificate(session, tracing(connection));
}

bool tls_timed_out(ssl_st* session) {
  return link_timed_out(session);
}

long tls_write(ssl_st* session, const char* bytes, std::size_t length) {
  std::size_t written = 0;
  ERR_clear_error();
  if (SSL_write_ex(session, bytes, length, &written) != 1) return -1;
  return static_cast<long>(written);
}

long tls_read(ssl_st* session, char* buffer, std::size_t capacity) {
  std::size_t received = 0;
  ERR_clear_error();
  if (SSL_read_ex(session, buffer, capacity, &received) == 1) return static_cast<long>(received);
  return SSL_get_error(session, 0) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
}

std::string tls_library_version() {
  return std::string("OpenSSL ") + OpenSSL_version(OPENSSL_VERSION_STRING);
}
