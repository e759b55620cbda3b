// A scriptable fake OAuth 2.0 endpoint over HTTPS on 127.0.0.1: each request, whatever its path,
// gets the next reply of the script, and every request is recorded with its form fields so a test
// can check exactly what the client sent.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/test_ca.h"

struct FakeHttpReply {
  int status = 200;
  std::string body;           // sent as application/json
  std::string extra_headers;  // whole header lines, each ending in CR LF
};

struct FakeHttpRequest {
  std::string method;
  std::string target;                          // path and query as sent
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::map<std::string, std::string> form;  // the body read as a form
};

struct FakeTokenEndpointOptions {
  bool tls = true;
  ServerCertificate certificate = ServerCertificate::valid;
};

class FakeTokenEndpoint {
 public:
  explicit FakeTokenEndpoint(std::vector<FakeHttpReply> replies,
                             FakeTokenEndpointOptions options = {});
  ~FakeTokenEndpoint();
  FakeTokenEndpoint(const FakeTokenEndpoint&) = delete;
  FakeTokenEndpoint& operator=(const FakeTokenEndpoint&) = delete;

  // "https://127.0.0.1:<port>" followed by the path ("http://" without TLS).
  std::string url(const std::string& path) const;
  // The requests answered so far, in order.
  std::vector<FakeHttpRequest> requests() const;
  // Connections whose TLS handshake failed (the client refused the certificate), counted once
  // every accepted connection has been dealt with (waiting up to 5 s for that).
  int failed_handshakes() const;

 private:
  void serve();
  void answer_one(int socket);

  std::vector<FakeHttpReply> replies_;
  FakeTokenEndpointOptions options_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> failed_handshakes_{0};
  std::atomic<int> accepted_{0};
  std::atomic<int> handled_{0};
  mutable std::mutex mutex_;
  std::vector<FakeHttpRequest> requests_;
  std::thread thread_;
};

// While it lives, the test process trusts the test CA and nothing else (SSL_CERT_FILE and
// SSL_CERT_DIR), as the token requests read them; the earlier values come back afterwards.
class TrustTestCaInProcess {
 public:
  TrustTestCaInProcess();
  ~TrustTestCaInProcess();
  TrustTestCaInProcess(const TrustTestCaInProcess&) = delete;
  TrustTestCaInProcess& operator=(const TrustTestCaInProcess&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A token answer: access_token, token_type Bearer, expires_in, and refresh_token when not empty.
std::string token_json(const std::string& access_token, int expires_in,
                       const std::string& refresh_token = "");
// An error answer with error and error_description.
std::string error_json(const std::string& error, const std::string& description);
