/*
 * Builds the TLS server side for the fake server: a function that turns the current transport into
 * a TLS session over the same socket. start_tls() makes a fresh OpenSSL context per upgrade from
 * the options, with the certificate, a single TLS 1.3 suite and optional version limits, then runs
 * the server handshake. What the handshake saw (server name, success, error text) goes into a
 * TlsServerSeen that the options point to, so a test can read it afterwards. On success the new
 * transport owns both the session and the transport beneath it.
 */
#include "support/fake_tls.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace {

// How long a handshake may wait for the client before the server gives up.
constexpr int handshake_timeout_s = 15;

// Empties OpenSSL's error queue, joining each message with "; "; an empty queue gives an empty
// string.
std::string drain_errors() {
  std::string text;
  char line[256];
  while (unsigned long code = ERR_get_error()) {
    ERR_error_string_n(code, line, sizeof line);
    text += text.empty() ? line : std::string("; ") + line;
  }
  return text;
}

// A length of -1 reads the PEM text up to its NUL. The context keeps its own references, so the
// local objects are freed whether or not loading succeeded.
bool use_certificate(SSL_CTX* context, const CertificateAndKey& pems) {
  BIO* certificate = BIO_new_mem_buf(pems.certificate_pem.data(), -1);
  BIO* key = BIO_new_mem_buf(pems.key_pem.data(), -1);
  X509* x509 = PEM_read_bio_X509(certificate, nullptr, nullptr, nullptr);
  EVP_PKEY* private_key = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
  bool ok = x509 != nullptr && private_key != nullptr &&
            SSL_CTX_use_certificate(context, x509) == 1 &&
            SSL_CTX_use_PrivateKey(context, private_key) == 1;
  X509_free(x509);
  EVP_PKEY_free(private_key);
  BIO_free(certificate);
  BIO_free(key);
  return ok;
}

// Noted while the client's hello is read, so the name is known even when the handshake fails.
int note_server_name(SSL* session, int*, void* seen) {
  const char* name = SSL_get_servername(session, TLSEXT_NAMETYPE_host_name);
  static_cast<TlsServerSeen*>(seen)->server_name = name == nullptr ? "" : name;
  return SSL_TLSEXT_ERR_OK;
}

// Gives a context with the certificate and one TLS 1.3 suite, or null if any setting fails. A
// version of 0 leaves that bound at the library default.
SSL_CTX* make_server_context(const TlsServerOptions& options) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr) return nullptr;
  SSL_CTX_set_tlsext_servername_callback(context, note_server_name);
  SSL_CTX_set_tlsext_servername_arg(context, options.seen.get());
  bool ok = use_certificate(context, server_certificate(options.certificate)) &&
            SSL_CTX_set_ciphersuites(context, "TLS_AES_128_GCM_SHA256") == 1;
  // Versions below TLS 1.2 are refused at the default security level.
  if (options.max_version != 0 && options.max_version < TLS1_2_VERSION) {
    ok = ok && SSL_CTX_set_cipher_list(context, "DEFAULT:@SECLEVEL=0") == 1;
  }
  if (options.min_version != 0) {
    ok = ok && SSL_CTX_set_min_proto_version(context, options.min_version) == 1;
  }
  if (options.max_version != 0) {
    ok = ok && SSL_CTX_set_max_proto_version(context, options.max_version) == 1;
  }
  if (!ok) {
    SSL_CTX_free(context);
    return nullptr;
  }
  return context;
}

class TlsTransport : public FakeTransport {
 public:
  TlsTransport(std::unique_ptr<FakeTransport> under, SSL_CTX* context, SSL* session)
      : under_(std::move(under)), context_(context), session_(session) {}
  // The session is shut down and freed before the context. under_ is destroyed only after this
  // body runs, so the socket closes last.
  ~TlsTransport() override {
    SSL_shutdown(session_);
    SSL_free(session_);
    SSL_CTX_free(context_);
  }
  long read(char* buffer, std::size_t capacity) override {
    std::size_t received = 0;
    if (SSL_read_ex(session_, buffer, capacity, &received) == 1) return static_cast<long>(received);
    // A clean TLS close from the peer reads as 0, the same as a plain socket close; any other
    // failure gives -1.
    return SSL_get_error(session_, 0) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
  }
  bool write(std::string_view bytes) override {
    while (!bytes.empty()) {
      std::size_t written = 0;
      if (SSL_write_ex(session_, bytes.data(), bytes.size(), &written) != 1) return false;
      bytes.remove_prefix(written);
    }
    return true;
  }
  int socket() const override { return under_->socket(); }
  // Decrypted bytes can wait inside the session while the socket itself is not readable, so
  // receive_more() must not poll in that case.
  bool has_buffered_input() const override { return SSL_pending(session_) > 0; }

 private:
  std::unique_ptr<FakeTransport> under_;  // owns the socket, closed after the session is freed
  SSL_CTX* context_;
  SSL* session_;
};

// Sets SIGPIPE to be ignored for the whole process before any TLS write can hit a closed peer.
std::unique_ptr<FakeTransport> start_tls(std::unique_ptr<FakeTransport> current,
                                         const TlsServerOptions& options) {
  // A client that gives up mid-session must not take the test process with it.
  signal(SIGPIPE, SIG_IGN);
  TlsServerSeen& seen = *options.seen;
  ERR_clear_error();
  SSL_CTX* context = make_server_context(options);
  SSL* session = context == nullptr ? nullptr : SSL_new(context);
  if (session == nullptr) {
    seen.failure = "no server context: " + drain_errors();
    SSL_CTX_free(context);
    return nullptr;
  }
  // The receive timeout bounds SSL_accept's blocking reads, so a silent client makes the handshake
  // fail after 15 seconds.
  timeval limit{handshake_timeout_s, 0};
  setsockopt(current->socket(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  SSL_set_fd(session, current->socket());
  if (SSL_accept(session) != 1) {
    seen.failure = drain_errors();
    SSL_free(session);
    SSL_CTX_free(context);
    return nullptr;
  }
  // On success, handshake_done is set and ownership of current passes to the new transport, which
  // keeps the socket open.
  seen.handshake_done = true;
  return std::make_unique<TlsTransport>(std::move(current), context, session);
}

}  // namespace

// Each copy of the function holds a copy of the options, but seen is reached through a pointer
// they share, so the test reads the same record.
TransportUpgrade tls_upgrade(TlsServerOptions options) {
  return [options](std::unique_ptr<FakeTransport> current) {
    return start_tls(std::move(current), options);
  };
}
