/*
 * Decides whether a graphical display can be reached by actually connecting to it. Wayland is
 * tried first, through its socket path; then the X display name is parsed into a local socket path
 * or a TCP host and port. Each probe opens a socket, tries to connect and closes it again, so it
 * returns an answer and keeps no connection. A TCP attempt is non-blocking and bounded by
 * tcp_wait_ms for each resolved address.
 */
#include "platform/display.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>

#include "platform/process.h"

namespace {

// Time limit in milliseconds for each TCP address tried, not for the whole lookup.
constexpr int tcp_wait_ms = 1500;

bool unix_socket_accepts(const std::string& path, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::size_t offset = abstract ? 1 : 0;
  // The name must fit with room to spare. For an abstract name, sun_path[0] stays as the zero byte
  // left by zero-initialisation, and the name starts at offset 1.
  if (path.size() + offset >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A file path's length includes its terminating NUL. An abstract name is counted byte for byte
  // without a terminator, because the kernel matches exactly that many bytes.
  auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                                       (abstract ? 0 : 1));
  bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  close(fd);
  return connected;
}

bool tcp_connect_within(const addrinfo& entry, int wait_ms) {
  int fd =
      socket(entry.ai_family, entry.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, entry.ai_protocol);
  if (fd < 0) return false;
  bool connected = connect(fd, entry.ai_addr, entry.ai_addrlen) == 0;
  // A non-blocking connect normally reports EINPROGRESS. The socket becomes writable when the
  // attempt ends, and SO_ERROR then tells whether it succeeded.
  if (!connected && errno == EINPROGRESS) {
    pollfd waiting{fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    connected = poll(&waiting, 1, wait_ms) == 1 &&
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
  }
  close(fd);
  return connected;
}

bool tcp_server_accepts(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool connected = false;
  // Each address getaddrinfo returns (IPv6 and IPv4, for example) is tried in turn until one
  // accepts.
  for (addrinfo* entry = found; entry && !connected; entry = entry->ai_next) {
    connected = tcp_connect_within(*entry, tcp_wait_ms);
  }
  freeaddrinfo(found);
  return connected;
}

bool x_display_reachable(const std::string& display) {
  XDisplayServer server;
  if (!parse_x_display(display, server)) return false;
  if (!server.socket_path.empty()) {
    // The X server listens on the abstract name as well; a private /tmp hides only the path.
    return unix_socket_accepts(server.socket_path, false) ||
           unix_socket_accepts(server.socket_path, true);
  }
  return tcp_server_accepts(server.host, server.port);
}

bool wayland_display_reachable(const std::string& name) {
  // An absolute name is used as it is; any other name is resolved relative to XDG_RUNTIME_DIR. The
  // caller passes only a non-empty name, so front() is valid.
  if (name.front() == '/') return unix_socket_accepts(name, false);
  std::optional<std::string> runtime = environment_variable("XDG_RUNTIME_DIR");
  if (!runtime || runtime->empty()) return false;
  return unix_socket_accepts(*runtime + "/" + name, false);
}

}  // namespace

bool parse_x_display(const std::string& display, XDisplayServer& server) {
  server = XDisplayServer{};
  // The last colon is used, so colons inside a bracketed IPv6 host stay part of the host.
  std::size_t colon = display.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = display.substr(0, colon);
  // A prefix up to a slash, such as "tcp/", is dropped, leaving only the host.
  if (std::size_t slash = host.find('/'); slash != std::string::npos) host.erase(0, slash + 1);
  // "host::N" is a DECnet display, which nothing here can reach.
  if (!host.empty() && host.back() == ':' && host.front() != '[') return false;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  std::size_t end = colon + 1;
  int number = 0;
  // Digits are read while the number is below 100000, which keeps the int from overflowing. A
  // longer number leaves a digit unread, and the check below then rejects it.
  while (end < display.size() && display[end] >= '0' && display[end] <= '9' && number < 100000) {
    number = number * 10 + (display[end++] - '0');
  }
  // At least one digit is required, and only a screen suffix may follow. "localhost:10.0" gives
  // host localhost and port 6010, while ":0" gives the socket /tmp/.X11-unix/X0.
  if (end == colon + 1 || (end < display.size() && display[end] != '.')) return false;
  if (host.empty() || host == "unix") {
    server.socket_path = "/tmp/.X11-unix/X" + std::to_string(number);
  } else {
    server.host = host;
    server.port = 6000 + number;
  }
  return true;
}

// A reachable Wayland display decides the answer without probing X; an unset or empty variable
// counts as no display.
bool graphical_display_reachable() {
  std::optional<std::string> wayland = environment_variable("WAYLAND_DISPLAY");
  if (wayland && !wayland->empty() && wayland_display_reachable(*wayland)) return true;
  std::optional<std::string> x_display = environment_variable("DISPLAY");
  return x_display && !x_display->empty() && x_display_reachable(*x_display);
}
