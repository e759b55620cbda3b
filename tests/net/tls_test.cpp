// The TLS layer: which certificates orvel accepts, which protocol versions it negotiates, and the
// release of its objects.
#include "net/tls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include "net/line_io.h"
#include "support/orvel_smtp.h"
#include "support/orvel_tls.h"
#include "support/temp_dir.h"

namespace {

using testing::HasSubstr;

// This is the text printed on standard output, with exit 24, when TLS fails.
const char* const tls_error = "SSL接続またはハンドリングエラーです。";

// The script greets and answers EHLO; accept_one_message adds the rest of one accepted delivery.
Script accepting_script() {
  Script script;
  script.send("220 fake.example ESMTP ready\r\n").answer("250 hello\r\n");
  return accept_one_message(script);
}

using Env = std::vector<std::pair<std::string, std::string>>;

TEST(TlsVerification, CertificateMustChainToATrustedRootAndNameTheServer) {
  // SSL_CERT_FILE points at a file that does not exist, so only SSL_CERT_DIR can supply the test
  // CA.
  const Env trust_by_directory = {{"SSL_CERT_FILE", "/nonexistent/ca.pem"},
                                  {"SSL_CERT_DIR", test_ca_directory()}};
  const struct {
    const char* name;
    ServerCertificate certificate;
    std::string host;
    Env env;
    std::string reason;  // in the error text on standard error; empty for a success
    std::string sni;     // the name the server saw
  } cases[] = {
      {"address", ServerCertificate::valid, "127.0.0.1", trust_test_ca_env(), "", ""},
      {"host name", ServerCertificate::valid, "localhost", trust_test_ca_env(), "", "localhost"},
      {"trusted through SSL_CERT_DIR", ServerCertificate::valid, "localhost", trust_by_directory,
       "", "localhost"},
      {"system store only",
       ServerCertificate::valid,
       "localhost",
       {},
       "unable to get local issuer certificate",
       "localhost"},
      {"untrusted root", ServerCertificate::untrusted_issuer, "127.0.0.1", trust_test_ca_env(),
       "unable to get local issuer certificate", ""},
      {"expired", ServerCertificate::expired, "localhost", trust_test_ca_env(),
       "certificate has expired", "localhost"},
      {"other name, by address", ServerCertificate::other_name, "127.0.0.1", trust_test_ca_env(),
       "IP address mismatch", ""},
      {"other name, by host name", ServerCertificate::other_name, "localhost", trust_test_ca_env(),
       "hostname mismatch", "localhost"},
      {"name only in the common name", ServerCertificate::common_name_only, "localhost",
       trust_test_ca_env(), "hostname mismatch", "localhost"},
  };
  for (const auto& c : cases) {
    TlsServerOptions tls{.certificate = c.certificate};
    SecuredRunOptions options;
    options.smtp_server.initial_upgrade = tls_upgrade(tls);
    options.env = c.env;
    SecuredExchange exchange = run_orvel_secured(
        accepting_script(), {"-ftaro@example.com", "-h" + c.host, "hanako@example.com"}, options);
    // An empty reason means success. A failure must give exit 24, the TLS error on standard output
    // and OpenSSL's verify text on standard error, and nothing may reach the SMTP server.
    bool accepted = c.reason.empty();
    EXPECT_EQ(exchange.orvel.exit_status, accepted ? 0 : 24) << c.name;
    EXPECT_EQ(exchange.orvel.out, accepted ? "" : failure_lines(24, tls_error)) << c.name;
    if (accepted) {
      EXPECT_EQ(exchange.orvel.err, "") << c.name;
      EXPECT_TRUE(exchange.smtp.client_closed) << c.name;
    } else {
      EXPECT_THAT(exchange.orvel.err, HasSubstr("certificate verify failed")) << c.name;
      EXPECT_THAT(exchange.orvel.err, HasSubstr(c.reason)) << c.name;
      EXPECT_EQ(exchange.smtp.received, "") << c.name;
    }
    // The client's hello carries the name whether or not the certificate then verifies.
    EXPECT_EQ(tls.seen->server_name, c.sni) << c.name;
  }
}

// An OpenSSL configuration that lets the library's defaults go down to TLS 1.0.
std::string lenient_openssl_config(const TempDir& directory) {
  // MinProtocol TLSv1 and SECLEVEL=0 under system_default widen what OpenSSL's defaults permit.
  // The file takes effect only where a case sets OPENSSL_CONF to it.
  return directory.write_file("openssl.cnf",
                              "openssl_conf = default_conf\n"
                              "[default_conf]\nssl_conf = ssl_section\n"
                              "[ssl_section]\nsystem_default = system_default_section\n"
                              "[system_default_section]\n"
                              "MinProtocol = TLSv1\nCipherString = DEFAULT:@SECLEVEL=0\n");
}

// TLS 1.2 or newer in every mode, whatever the system allows; -L keeps asking for the same.
TEST(TlsVersions, NothingOlderThanTls12EvenWhereTheSystemAllowsIt) {
  TempDir directory;
  const std::string lenient = lenient_openssl_config(directory);
  const struct {
    const char* name;
    int server_max;
    bool tls_switch;
    std::string openssl_config;
    int exit_status;
    std::string trace;  // the cipher line in debug mode
  } cases[] = {
      {"TLS 1.1 server, lenient system", TLS1_1_VERSION, false, lenient, 24, ""},
      {"TLS 1.1 server", TLS1_1_VERSION, false, "", 24, ""},
      {"TLS 1.1 server, lenient system, -L", TLS1_1_VERSION, true, lenient, 24, ""},
      {"TLS 1.1 server, -L", TLS1_1_VERSION, true, "", 24, ""},
      {"TLS 1.2 server, -L", TLS1_2_VERSION, true, "", 0,
       "SSL connection using ECDHE-ECDSA-AES256-GCM-SHA384 - TLSv1.2\n"},
      {"TLS 1.3 server, -L", TLS1_3_VERSION, true, "", 0,
       "SSL connection using TLS_AES_128_GCM_SHA256 - TLSv1.3\n"},
      {"TLS 1.2 server", TLS1_2_VERSION, false, "", 0,
       "SSL connection using ECDHE-ECDSA-AES256-GCM-SHA384 - TLSv1.2\n"},
  };
  for (const auto& c : cases) {
    SecuredRunOptions options;
    options.smtp_server.initial_upgrade = tls_upgrade({.max_version = c.server_max});
    std::vector<std::string> args = {"-d", "-ftaro@example.com", "hanako@example.com"};
    if (c.tls_switch) args.push_back("-L");
    if (!c.openssl_config.empty()) options.env.emplace_back("OPENSSL_CONF", c.openssl_config);
    SecuredExchange exchange = run_orvel_secured(accepting_script(), args, options);
    EXPECT_EQ(exchange.orvel.exit_status, c.exit_status) << c.name;
    if (c.exit_status == 0) {
      EXPECT_THAT(exchange.orvel.out, testing::StartsWith(c.trace)) << c.name;
    } else {
      EXPECT_THAT(exchange.orvel.err, HasSubstr("SSL routines")) << c.name;
    }
  }
}

// In-process, so that a leak or a second free shows up under the sanitizers.
TEST(TlsRelease, TheConnectionReleasesSocketSessionAndContextOnce) {
  Script script;
  script.send("220 ready\r\n");
  FakeServerOptions server;
  server.initial_upgrade = tls_upgrade();
  FakeServer fake(script, server);
  // Trusts the test CA for this process before the context is created; it is removed again at the
  // end.
  setenv("SSL_CERT_FILE", test_ca_file().c_str(), 1);
  {
    Connection connection;
    open_connection(connection, {"127.0.0.1", fake.port(), ResultCode::connect_failed});
    connection.tls_context = create_tls_context();
    tls_connect(connection, "127.0.0.1");
    ASSERT_NE(connection.tls_session, nullptr);
    EXPECT_EQ(read_reply(connection, ReplyExpectation::positive_completion).text, "ready");
    // Moving the connection moves the ownership: only one release follows.
    Connection moved = std::move(connection);
    // The moved-from connection must hold no socket and no session, so that only moved releases
    // them.
    EXPECT_FALSE(connection.socket.is_open());
    EXPECT_EQ(connection.tls_session, nullptr);
  }
  EXPECT_TRUE(fake.finish().client_closed);
  unsetenv("SSL_CERT_FILE");
}

}  // namespace
