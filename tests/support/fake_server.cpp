/*
 * Runs one scripted server per FakeServer on a loopback port the system picks. The constructor
 * listens and starts a thread. serve() accepts one connection and plays the script's steps, and
 * after the last step it goes on reading until the client closes. Each read goes through
 * receive_more() into the record and into unread_; read steps then cut their part off unread_ with
 * an end-finder function. finish() joins the thread before the record is read, so the record is
 * touched by one thread at a time.
 */
#include "support/fake_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// Owns the accepted socket and closes it when destroyed.
class PlainTransport : public FakeTransport {
 public:
  explicit PlainTransport(int socket) : socket_(socket) {}
  ~PlainTransport() override { ::close(socket_); }
  long read(char* buffer, std::size_t capacity) override {
    return static_cast<long>(::recv(socket_, buffer, capacity, 0));
  }
  bool write(std::string_view bytes) override {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE.
      // The loop resends what a partial send left over.
      ssize_t n = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  int socket() const override { return socket_; }

 private:
  int socket_;
};

// Binding to port 0 lets the system choose; getsockname reads the chosen port back. Returns -1
// when any step fails.
int listen_on_loopback(int& port) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener, 4) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return -1;
  }
  port = ntohs(address.sin_port);
  return listener;
}

// The same for ::1, except that the listener is closed when any later step fails.
int listen_on_ipv6_loopback(int& port) {
  int listener = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener, 4) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener >= 0) ::close(listener);
    return -1;
  }
  port = ntohs(address.sin6_port);
  return listener;
}

// Retries a poll that a signal interrupted. It is true only when the socket is ready; a timeout
// gives false.
bool wait_readable(int socket, int timeout_ms) {
  pollfd waiting{socket, POLLIN, 0};
  int rc;
  do {
    rc = ::poll(&waiting, 1, timeout_ms);
  } while (rc < 0 && errno == EINTR);
  return rc > 0;
}

void sleep_ms(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Where the data of a message ends: "\r\n.\r\n", or ".\r\n" as the very first line.
std::size_t end_of_data(const std::string& unread) {
  if (unread.starts_with(".\r\n")) return 3;
  std::size_t mark = unread.find("\r\n.\r\n");
  return mark == std::string::npos ? mark : mark + 5;
}

std::size_t end_of_line(const std::string& unread) {
  std::size_t end = unread.find("\r\n");
  return end == std::string::npos ? end : end + 2;
}

// Returning npos on an empty buffer makes consume() read again, so a read_once step always waits
// for at least one read.
std::size_t everything(const std::string& unread) {
  return unread.empty() ? std::string::npos : unread.size();
}

}  // namespace

std::unique_ptr<FakeTransport> make_plain_transport(int socket) {
  return std::make_unique<PlainTransport>(socket);
}

Script& Script::send(std::string bytes) {
  steps_.push_back({ScriptStep::Kind::send, std::move(bytes)});
  return *this;
}

// Three pieces become send, pause, send, pause, send, with no pause before the first piece.
Script& Script::send_pieces(const std::vector<std::string>& pieces, int gap_ms) {
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) pause(gap_ms);
    send(pieces[i]);
  }
  return *this;
}

Script& Script::read_line() {
  steps_.push_back({ScriptStep::Kind::read_line});
  return *this;
}

Script& Script::answer(std::string reply) {
  return read_line().send(std::move(reply));
}

Script& Script::answer_data(std::string reply) {
  steps_.push_back({ScriptStep::Kind::read_data});
  return send(std::move(reply));
}

Script& Script::read_once() {
  steps_.push_back({ScriptStep::Kind::read_once});
  return *this;
}

Script& Script::pause(int milliseconds) {
  steps_.push_back({ScriptStep::Kind::pause, {}, milliseconds});
  return *this;
}

Script& Script::close() {
  steps_.push_back({ScriptStep::Kind::close});
  return *this;
}

Script& Script::upgrade(TransportUpgrade to) {
  steps_.push_back({ScriptStep::Kind::upgrade, {}, 0, std::move(to)});
  return *this;
}

// The thread starts only when listening succeeded; otherwise the record carries the error text and
// finish() has nothing to join.
FakeServer::FakeServer(Script script, FakeServerOptions options)
    : script_(std::move(script)), options_(std::move(options)) {
  listener_ = options_.ipv6_loopback ? listen_on_ipv6_loopback(port_) : listen_on_loopback(port_);
  if (listener_ < 0) {
    record_.failure = std::string("cannot listen: ") + std::strerror(errno);
    return;
  }
  thread_ = std::thread([this] { serve(); });
}

FakeServer::~FakeServer() {
  finish();
}

// Can be called more than once, by the test and again by the destructor: the join and the close
// each happen only once.
const FakeServerRecord& FakeServer::finish() {
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_), listener_ = -1;
  return record_;
}

// Waits up to the read timeout for a connection, and accepts only one.
void FakeServer::serve() {
  if (!wait_readable(listener_, options_.read_timeout_ms)) {
    record_.failure = "no client connected";
    return;
  }
  int accepted = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (accepted < 0) {
    record_.failure = "accept failed";
    return;
  }
  // Turns off send coalescing so that each send step leaves as its own segment, which lets
  // send_pieces arrive in separate reads.
  int on = 1;
  ::setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  std::unique_ptr<FakeTransport> transport = make_plain_transport(accepted);
  if (options_.initial_upgrade) transport = options_.initial_upgrade(std::move(transport));
  if (!transport) {
    record_.failure = "initial transport upgrade failed";
    return;
  }
  if (!play(transport)) return;
  record_.script_completed = true;
  // Keep recording until the client closes, so the transcript holds everything it sent.
  while (receive_more(*transport)) {
  }
  // A client close after the whole script is the normal end, so its failure text is cleared. A
  // timeout keeps its message.
  if (record_.client_closed) record_.failure.clear();
}

bool FakeServer::receive_more(FakeTransport& transport) {
  if (!transport.has_buffered_input() &&
      !wait_readable(transport.socket(), options_.read_timeout_ms)) {
    record_.failure = "timed out waiting for the client";
    return false;
  }
  char block[16384];
  long n = transport.read(block, sizeof block);
  if (n <= 0) {
    record_.client_closed = true;
    record_.failure = "client closed the connection";
    return false;
  }
  // Each read is kept three ways: appended to the transcript, as its own entry in reads, and in
  // unread_ for the read steps.
  record_.received.append(block, static_cast<std::size_t>(n));
  record_.reads.emplace_back(block, static_cast<std::size_t>(n));
  unread_.append(block, static_cast<std::size_t>(n));
  return true;
}

bool FakeServer::consume(FakeTransport& transport, std::size_t (*end_of)(const std::string&)) {
  for (;;) {
    // Erasing only up to the end mark keeps bytes that arrived early, such as a pipelined next
    // command, for the next step.
    if (std::size_t end = end_of(unread_); end != std::string::npos) {
      unread_.erase(0, end);
      return true;
    }
    if (!receive_more(transport)) return false;
  }
}

bool FakeServer::play(std::unique_ptr<FakeTransport>& transport) {
  for (const ScriptStep& step : script_.steps()) {
    switch (step.kind) {
      case ScriptStep::Kind::send:
        if (!transport->write(step.bytes)) {
          record_.failure = "write to the client failed";
          return false;
        }
        break;
      case ScriptStep::Kind::read_line:
        if (!consume(*transport, end_of_line)) return false;
        break;
      case ScriptStep::Kind::read_data:
        if (!consume(*transport, end_of_data)) return false;
        break;
      case ScriptStep::Kind::read_once:
        if (!consume(*transport, everything)) return false;
        break;
      case ScriptStep::Kind::pause:
        sleep_ms(step.milliseconds);
        break;
      case ScriptStep::Kind::close:
        // Destroying the transport closes the connection. The script counts as completed, but
        // false keeps serve() from its recording loop.
        transport.reset();
        record_.script_completed = true;
        return false;
      case ScriptStep::Kind::upgrade:
        // Leftover plain bytes are dropped before the new transport takes over the same socket.
        unread_.clear();
        transport = step.upgrade(std::move(transport));
        if (!transport) {
          record_.failure = "transport upgrade failed";
          return false;
        }
        break;
    }
  }
  return true;
}

// Binds a port, reads it and releases it at once, so nothing listens there afterwards. Gives 0
// when listening fails.
int unused_loopback_port() {
  int port = 0;
  int listener = listen_on_loopback(port);
  if (listener >= 0) ::close(listener);
  return port;
}

// Two recipients give seven answers in all: EHLO, MAIL, two RCPT, DATA, the message data and QUIT.
Script accepting_smtp_script(int recipient_count) {
  Script script;
  script.send("220 fake.example ESMTP ready\r\n")
      .answer("250-fake.example\r\n250 8BITMIME\r\n")
      .answer("250 sender ok\r\n");
  for (int i = 0; i < recipient_count; ++i) script.answer("250 recipient ok\r\n");
  return script.answer("354 go ahead\r\n").answer_data("250 queued\r\n").answer("221 bye\r\n");
}

// Backlog 0 with one connected filler takes up the queue, and nothing ever accepts, so further
// connects wait.
FullListenQueue::FullListenQueue() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), length), 0);
  EXPECT_EQ(::listen(listener_, 0), 0);
  EXPECT_EQ(::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length), 0);
  filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(::connect(filler_, reinterpret_cast<sockaddr*>(&address), length), 0);
  port_ = ntohs(address.sin_port);
}

FullListenQueue::~FullListenQueue() {
  ::close(filler_);
  ::close(listener_);
}
