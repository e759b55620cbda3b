/*
 * Creates a trusted test CA and an unrelated second CA on first use, then issues one server
 * certificate for each ServerCertificate kind and keeps their PEM texts in a map. The trusted CA
 * is written as a file and as a hashed entry in an anchors directory, both inside a TempDir. All
 * of this lives in one function-local static, so it is built once and removed at process exit. Any
 * OpenSSL failure throws runtime_error through require.
 */
#include "support/test_ca.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <map>
#include <stdexcept>

#include "support/temp_dir.h"

namespace {

constexpr long one_day_s = 24 * 60 * 60;
const char* const served_names = "DNS:localhost,IP:127.0.0.1";

// Owns the key and certificate and frees both, even when issue throws partway through.
struct Issued {
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  ~Issued() {
    X509_free(certificate);
    EVP_PKEY_free(key);
  }
};

struct Request {
  const char* common_name;
  const char* alternative_names;  // null for a CA
  // Offsets in seconds from now. The expired request runs from -3 days to -1 day, so its validity
  // ended yesterday.
  long valid_from_s;              // relative to now
  long valid_until_s;
};

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test CA: ") + what);
}

// Turns a config-style value such as "CA:FALSE" into an extension, using the issuer and subject as
// context. The certificate keeps its own copy, so the local extension is freed.
void add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  require(extension != nullptr && X509_add_ext(certificate, extension, -1) == 1, "extension");
  X509_EXTENSION_free(extension);
}

// Issues a certificate for the request, signed by `issuer` (self-signed when it is null).
void issue(Issued& made, const Request& request, const Issued* issuer) {
  // The serial counter is shared by every call, so serials are distinct. The two CAs get 1 and 2
  // and the five servers get 3 to 7.
  static long serial = 1;
  made.key = EVP_EC_gen("P-256");
  made.certificate = X509_new();
  require(made.key != nullptr && made.certificate != nullptr, "key");
  X509* certificate = made.certificate;
  X509_set_version(certificate, X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
  X509_gmtime_adj(X509_getm_notBefore(certificate), request.valid_from_s);
  X509_gmtime_adj(X509_getm_notAfter(certificate), request.valid_until_s);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("ORVEL tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(request.common_name), -1, -1,
                             0);
  // With no issuer, the certificate names itself as issuer and signs with its own key.
  X509* signer = issuer ? issuer->certificate : certificate;
  X509_set_issuer_name(certificate, X509_get_subject_name(signer));
  X509_set_pubkey(certificate, made.key);
  // A null alternative name list marks the request as a CA.
  if (request.alternative_names == nullptr) {
    add_extension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(certificate, signer, NID_basic_constraints, "CA:FALSE");
    add_extension(certificate, signer, NID_ext_key_usage, "serverAuth");
    add_extension(certificate, signer, NID_subject_alt_name, request.alternative_names);
  }
  require(X509_sign(certificate, issuer ? issuer->key : made.key, EVP_sha256()) > 0, "sign");
}

std::string pem_of(int (*write)(BIO*, const Issued&), const Issued& issued) {
  BIO* memory = BIO_new(BIO_s_mem());
  require(memory != nullptr && write(memory, issued) == 1, "PEM");
  char* data = nullptr;
  long length = BIO_get_mem_data(memory, &data);
  // The text is copied out before the BIO is freed, because `data` points into the BIO's buffer.
  std::string text(data, static_cast<std::size_t>(length));
  BIO_free(memory);
  return text;
}

CertificateAndKey pems_of(const Issued& issued) {
  return {pem_of([](BIO* out, const Issued& i) { return PEM_write_bio_X509(out, i.certificate); },
                 issued),
          pem_of(
              [](BIO* out, const Issued& i) {
                // The private key is written without encryption.
                return PEM_write_bio_PrivateKey(out, i.key, nullptr, nullptr, 0, nullptr, nullptr);
              },
              issued)};
}

// Everything the tests need, with the files in a directory that goes when the process ends.
struct Everything {
  Everything();
  TempDir directory;
  std::string ca_file;
  std::string ca_directory;
  std::map<ServerCertificate, CertificateAndKey> servers;
};

Everything::Everything() {
  // The CAs are issued first because the server requests point at them.
  Issued trusted_ca, stranger_ca;
  issue(trusted_ca, {"ORVEL Test CA", nullptr, -one_day_s, 30 * one_day_s}, nullptr);
  issue(stranger_ca, {"Stranger CA", nullptr, -one_day_s, 30 * one_day_s}, nullptr);
  const struct {
    ServerCertificate kind;
    Request request;
    const Issued* issuer;
  } requests[] = {
      {ServerCertificate::valid,
       {"localhost", served_names, -one_day_s, 30 * one_day_s},
       &trusted_ca},
      {ServerCertificate::expired,
       {"localhost", served_names, -3 * one_day_s, -one_day_s},
       &trusted_ca},
      {ServerCertificate::other_name,
       {"other.example", "DNS:other.example", -one_day_s, 30 * one_day_s},
       &trusted_ca},
      {ServerCertificate::untrusted_issuer,
       {"localhost", served_names, -one_day_s, 30 * one_day_s},
       &stranger_ca},
      {ServerCertificate::common_name_only,
       {"localhost", "email:postmaster@example.com", -one_day_s, 30 * one_day_s},
       &trusted_ca},
  };
  for (const auto& server : requests) {
    Issued issued;
    issue(issued, server.request, server.issuer);
    servers[server.kind] = pems_of(issued);
  }
  std::string ca_pem = pems_of(trusted_ca).certificate_pem;
  ca_file = directory.write_file("ca.pem", ca_pem);
  // A directory of trust anchors names each file by the hash of its subject.
  char hashed[32];
  // Eight hex digits of the subject hash plus ".0", the suffix for the first certificate with that
  // hash.
  std::snprintf(
      hashed, sizeof hashed, "%08lx.0",
      X509_NAME_hash_ex(X509_get_subject_name(trusted_ca.certificate), nullptr, nullptr, nullptr));
  ca_directory = directory.path() + "/anchors";
  directory.write_file(std::string("anchors/") + hashed, ca_pem);
}

const Everything& everything() {
  static const Everything made;
  return made;
}

}  // namespace

// at() finds every kind, because the constructor issues all five.
const CertificateAndKey& server_certificate(ServerCertificate kind) {
  return everything().servers.at(kind);
}

const std::string& test_ca_file() {
  return everything().ca_file;
}

const std::string& test_ca_directory() {
  return everything().ca_directory;
}

std::vector<std::pair<std::string, std::string>> trust_test_ca_env() {
  // SSL_CERT_DIR names an anchors subdirectory that nothing creates, so only the CA file supplies
  // trust.
  return {{"SSL_CERT_FILE", test_ca_file()}, {"SSL_CERT_DIR", test_ca_directory() + "/none"}};
}
