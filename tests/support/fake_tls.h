// The TLS side of the fake servers: an upgrade that turns a fake server's transport into a TLS
// server session with a certificate from the test CA, from the first byte (initial_upgrade) or at
// a step of the script (STARTTLS).
#pragma once

#include <memory>
#include <string>

#include "support/fake_server.h"
#include "support/test_ca.h"

// What the TLS side of a fake server saw; shared with the test, read after the server finished.
struct TlsServerSeen {
  bool handshake_done = false;
  std::string server_name;  // the SNI name the client sent, empty when it sent none
  std::string failure;      // OpenSSL's account of a failed handshake
};

struct TlsServerOptions {
  ServerCertificate certificate = ServerCertificate::valid;
  // Protocol versions the server accepts (TLS1_VERSION ...), 0 for the library's defaults.
  int min_version = 0;
  int max_version = 0;
  std::shared_ptr<TlsServerSeen> seen = std::make_shared<TlsServerSeen>();
};

// The upgrade; a failed handshake makes it return null, which stops the script. TLS 1.3 offers a
// single cipher suite, TLS_AES_128_GCM_SHA256, so that traces are predictable. Closing the TLS
// transport sends close_notify first: a script's close step is an orderly TLS close.
TransportUpgrade tls_upgrade(TlsServerOptions options = {});
