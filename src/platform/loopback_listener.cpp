/*
 * Implements a one-shot HTTP receiver on the IPv4 loopback address. open binds to a port the
 * system picks and reports it; accept waits for a connection with a deadline and wraps the socket
 * in a LoopbackConnection. That connection reads the request head and writes a reply. Both types
 * own their descriptors, so a moved-from object holds -1 and closes nothing.
 */
#include "platform/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

std::int64_t monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Milliseconds since an arbitrary start, from the monotonic clock, so wall-clock changes do not
  // move deadlines.
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// Whether the socket becomes readable before the deadline.
bool readable_before(int socket, std::int64_t deadline_ms) {
  for (;;) {
    std::int64_t left = deadline_ms - monotonic_ms();
    // Once past the deadline, poll runs with zero timeout, which only checks whether data is
    // already waiting.
    if (left < 0) left = 0;
    pollfd waiting{socket, POLLIN, 0};
    int ready = poll(&waiting, 1, static_cast<int>(left));
    // An interrupted poll is retried with the time still left before the same deadline.
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

}  // namespace

LoopbackConnection::~LoopbackConnection() {
  if (socket_ >= 0) close(socket_);
}

LoopbackConnection::LoopbackConnection(LoopbackConnection&& other) noexcept
    : socket_(std::exchange(other.socket_, -1)) {}

std::optional<std::string> LoopbackConnection::read_request_head(std::int64_t timeout_ms,
                                                                 std::size_t limit) {
  // One deadline covers every read, so a peer that sends a few bytes at a time cannot extend the
  // wait.
  std::int64_t deadline = monotonic_ms() + timeout_ms;
  std::string head;
  char block[2048];
  while (head.find("\r\n\r\n") == std::string::npos) {
    // The limit is checked before each read, so a head finished by the last block can exceed it by
    // less than one block and still be accepted.
    if (head.size() > limit || !readable_before(socket_, deadline)) return std::nullopt;
    ssize_t n = recv(socket_, block, sizeof block, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    head.append(block, static_cast<std::size_t>(n));
  }
  // Any bytes after the blank line, such as a request body, are dropped.
  head.resize(head.find("\r\n\r\n") + 4);
  return head;
}

bool LoopbackConnection::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error rather than a SIGPIPE.
    ssize_t n = send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<LoopbackListener> LoopbackListener::open() {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return std::nullopt;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // address is zero-initialised, so sin_port is 0 and bind picks a free port; getsockname reads
  // that port back. The backlog is 4.
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener, 4) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener);
    return std::nullopt;
  }
  return LoopbackListener(listener, ntohs(address.sin_port));
}

LoopbackListener::~LoopbackListener() {
  if (socket_ >= 0) close(socket_);
}

LoopbackListener::LoopbackListener(LoopbackListener&& other) noexcept
    : socket_(std::exchange(other.socket_, -1)), port_(other.port_) {}

std::optional<LoopbackConnection> LoopbackListener::accept(std::int64_t timeout_ms) {
  // Waiting for readability first keeps accept4 from blocking beyond the timeout.
  if (!readable_before(socket_, monotonic_ms() + timeout_ms)) return std::nullopt;
  int connection = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) return std::nullopt;
  return LoopbackConnection(connection);
}
