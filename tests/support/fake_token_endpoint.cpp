/*
 * Serves scripted HTTP replies on a loopback port, either plain or through the TLS upgrade. The
 * constructor binds the listener and starts one thread running serve, which accepts connections
 * one after another. For each connection, answer_one reads one whole request, picks the reply
 * whose index is the number of requests recorded so far, records the request and writes the reply.
 * Recorded requests are shared with the test thread under mutex_, and the connection counters are
 * atomics.
 */
#include "support/fake_token_endpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>

#include "oauth/url_text.h"
#include "support/fake_server.h"
#include "support/fake_tls.h"

namespace {

constexpr int request_timeout_ms = 10000;

bool wait_readable(int socket, int timeout_ms) {
  pollfd waiting{socket, POLLIN, 0};
  return ::poll(&waiting, 1, timeout_ms) > 0;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Parses the head; the content length, or none when the head is not complete yet.
std::optional<std::size_t> parse_head(const std::string& head, FakeHttpRequest& request) {
  // The head passed in keeps the CR LF of its last line, so every line below ends with one and the
  // loop stops exactly at the head's end.
  std::size_t line_end = head.find("\r\n");
  std::string first = head.substr(0, line_end);
  std::size_t space = first.find(' ');
  request.method = first.substr(0, space);
  // The target lies between the first and the last space: "POST /token HTTP/1.1" gives "/token".
  request.target = first.substr(space + 1, first.rfind(' ') - space - 1);
  std::size_t position = line_end + 2;
  while (position < head.size()) {
    std::size_t end = head.find("\r\n", position);
    std::string line = head.substr(position, end - position);
    position = end + 2;
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::size_t value = line.find_first_not_of(' ', colon + 1);
    request.headers[lower(line.substr(0, colon))] =
        value == std::string::npos ? "" : line.substr(value);
  }
  auto length = request.headers.find("content-length");
  return length == request.headers.end() ? 0 : std::strtoul(length->second.c_str(), nullptr, 10);
}

// Reads one request whole; none when the client closed or went quiet first.
std::optional<FakeHttpRequest> read_request(FakeTransport& transport) {
  std::string received;
  FakeHttpRequest request;
  std::optional<std::size_t> body_length;
  std::size_t head_end = 0;
  char block[16384];
  for (;;) {
    // The head is parsed once, when the blank line arrives. Without Content-Length the body is
    // taken as empty, and bytes past the body's length are ignored.
    if (!body_length && received.find("\r\n\r\n") != std::string::npos) {
      head_end = received.find("\r\n\r\n") + 4;
      body_length = parse_head(received.substr(0, head_end - 2), request);
    }
    if (body_length && received.size() >= head_end + *body_length) break;
    // Bytes the transport already holds, such as decrypted TLS data, would not wake poll on the
    // socket, so waiting is skipped while any remain.
    if (!transport.has_buffered_input() && !wait_readable(transport.socket(), request_timeout_ms)) {
      return std::nullopt;
    }
    long n = transport.read(block, sizeof block);
    if (n <= 0) return std::nullopt;
    received.append(block, static_cast<std::size_t>(n));
  }
  request.body = received.substr(head_end, *body_length);
  request.form = query_parameters(request.body).value_or(std::map<std::string, std::string>{});
  return request;
}

// The status text is "Scripted" for every status, and extra_headers go in whole, just before the
// blank line.
std::string http_reply(const FakeHttpReply& reply) {
  return "HTTP/1.1 " + std::to_string(reply.status) +
         " Scripted\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(reply.body.size()) + "\r\nConnection: close\r\n" + reply.extra_headers +
         "\r\n" + reply.body;
}

std::string json_text(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

FakeTokenEndpoint::FakeTokenEndpoint(std::vector<FakeHttpReply> replies,
                                     FakeTokenEndpointOptions options)
    : replies_(std::move(replies)), options_(options) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 in the zeroed address lets the kernel choose a free port, which getsockname reads back
  // below.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 8) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

FakeTokenEndpoint::~FakeTokenEndpoint() {
  // serve checks the flag between its 50 ms polls. Joining before closing keeps it from polling a
  // closed listener.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
}

std::string FakeTokenEndpoint::url(const std::string& path) const {
  return (options_.tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + path;
}

std::vector<FakeHttpRequest> FakeTokenEndpoint::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

int FakeTokenEndpoint::failed_handshakes() const {
  // serve counts a connection as accepted before answering it and as handled after, so equal
  // counts mean no handshake is still under way. After 5 s the count is returned as it stands.
  for (int waited_ms = 0; handled_ != accepted_ && waited_ms < 5000; waited_ms += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return failed_handshakes_;
}

void FakeTokenEndpoint::serve() {
  while (!stopping_) {
    if (!wait_readable(listener_, 50)) continue;
    int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    ++accepted_;
    answer_one(socket);
    ++handled_;
  }
}

void FakeTokenEndpoint::answer_one(int socket) {
  std::unique_ptr<FakeTransport> transport = make_plain_transport(socket);
  if (options_.tls) {
    transport = tls_upgrade({.certificate = options_.certificate})(std::move(transport));
    if (!transport) {
      ++failed_handshakes_;
      return;
    }
  }
  std::optional<FakeHttpRequest> request = read_request(*transport);
  if (!request) return;
  FakeHttpReply reply{500, error_json("server_error", "the test script has no more replies")};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The nth request gets the nth reply. Once the script is used up, each further request gets
    // the 500 reply and is still recorded.
    if (requests_.size() < replies_.size()) reply = replies_[requests_.size()];
    requests_.push_back(std::move(*request));
  }
  transport->write(http_reply(reply));
}

TrustTestCaInProcess::TrustTestCaInProcess() {
  // Each earlier value, or its absence, is saved before the overwrite so that the destructor can
  // restore or unset it.
  for (const auto& [name, value] : trust_test_ca_env()) {
    const char* before = std::getenv(name.c_str());
    saved_.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
}

TrustTestCaInProcess::~TrustTestCaInProcess() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

std::string token_json(const std::string& access_token, int expires_in,
                       const std::string& refresh_token) {
  // token_json("a", 3600) gives {"access_token":"a","token_type":"Bearer","expires_in":3600}, with
  // refresh_token added only when it is not empty.
  std::string json = "{\"access_token\":" + json_text(access_token) +
                     ",\"token_type\":\"Bearer\",\"expires_in\":" + std::to_string(expires_in);
  if (!refresh_token.empty()) json += ",\"refresh_token\":" + json_text(refresh_token);
  return json + "}";
}

std::string error_json(const std::string& error, const std::string& description) {
  return "{\"error\":" + json_text(error) + ",\"error_description\":" + json_text(description) +
         "}";
}
