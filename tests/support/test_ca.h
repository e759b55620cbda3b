// Certificates made at test time: a test CA that the child orvel is told to trust, and server
// certificates that verify or fail in known ways. Nothing is read from the machine's own store.
#pragma once

#include <string>
#include <utility>
#include <vector>

enum class ServerCertificate {
  valid,             // for localhost and 127.0.0.1, issued by the test CA
  expired,           // as valid, but its validity ended yesterday
  other_name,        // for other.example only
  untrusted_issuer,  // for localhost and 127.0.0.1, issued by a CA nobody trusts
  common_name_only,  // names localhost only in its subject's common name (no DNS name)
};

// PEM texts of a certificate and its private key.
struct CertificateAndKey {
  std::string certificate_pem;
  std::string key_pem;
};

// Made once per test process, on first use.
const CertificateAndKey& server_certificate(ServerCertificate kind);

// The PEM file of the trusted test CA, and a directory that holds it under its hashed name the way
// OpenSSL looks certificates up in a directory. Both live until the test process ends.
const std::string& test_ca_file();
const std::string& test_ca_directory();

// The environment that makes the child trust the test CA and nothing else.
std::vector<std::pair<std::string, std::string>> trust_test_ca_env();
