/*
 * TCP client sockets over the system socket API, with name resolution and the local host's
 * identity. Each socket is blocking once it is connected. Send and receive time limits are set on
 * the socket itself, and EAGAIN is turned into socket_timed_out. socket_connect_within connects
 * without blocking so it can poll against a deadline, then switches the socket back to blocking.
 * Every socket it makes is registered with the current worker through worker_watch_socket and
 * unregistered in socket_close, so abandoning a worker can shut those sockets down. Address
 * parsing and resolution go through getaddrinfo, and their results are converted to and from the
 * SocketAddress struct.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "platform/files.h"
#include "platform/threads.h"

namespace {

void turn_nagle_off(int socket) {
  int on = 1;
  // A failure here is ignored; the socket still works, only with small writes coalesced.
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool timed_out_errno() {
  return errno == EAGAIN || errno == EWOULDBLOCK;
}

// A timeout of 0 or below leaves the timeval zeroed, which removes the limit; 2500 ms becomes 2 s
// and 500000 µs.
bool set_time_limit(int socket, int option, std::int64_t timeout_ms) {
  timeval limit{};
  if (timeout_ms > 0) {
    limit.tv_sec = static_cast<time_t>(timeout_ms / 1000);
    limit.tv_usec = static_cast<suseconds_t>(timeout_ms % 1000 * 1000);
  }
  return setsockopt(socket, SOL_SOCKET, option, &limit, sizeof limit) == 0;
}

}  // namespace

// Sockets are blocking: EAGAIN can only mean that a time limit set on the socket passed.
long socket_send(int socket, const char* bytes, std::size_t length) {
  ssize_t n;
  do {
    // MSG_NOSIGNAL makes a closed peer show up as an EPIPE error instead of SIGPIPE.
    n = send(socket, bytes, length, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && timed_out_errno()) return socket_timed_out;
  return static_cast<long>(n);
}

long socket_receive(int socket, char* buffer, std::size_t capacity) {
  ssize_t n;
  do {
    n = recv(socket, buffer, capacity, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && timed_out_errno()) return socket_timed_out;
  return static_cast<long>(n);
}

bool socket_set_send_timeout(int socket, std::int64_t timeout_ms) {
  return set_time_limit(socket, SO_SNDTIMEO, timeout_ms);
}

bool socket_set_receive_timeout(int socket, std::int64_t timeout_ms) {
  return set_time_limit(socket, SO_RCVTIMEO, timeout_ms);
}

void socket_close(int socket) {
  // Unregistered before the close, so that a later worker_abandon cannot shut down an unrelated
  // descriptor that reuses the same number.
  worker_unwatch_socket(socket);
  close(socket);
}

namespace {

struct SystemAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// The port goes into network byte order; an IPv4 address copies only the first 4 of the 16 bytes.
SystemAddress to_system(const SocketAddress& address) {
  SystemAddress system;
  if (address.family == AddressFamily::ipv4) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&system.storage);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(address.port);
    std::memcpy(&v4->sin_addr, address.bytes.data(), 4);
    system.length = sizeof(sockaddr_in);
  } else {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&system.storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(address.port);
    std::memcpy(&v6->sin6_addr, address.bytes.data(), 16);
    v6->sin6_scope_id = address.scope_id;
    system.length = sizeof(sockaddr_in6);
  }
  return system;
}

// The port comes from the caller because getaddrinfo is asked with no service. An IPv4 entry keeps
// the default family ipv4, and any other family gives none.
std::optional<SocketAddress> from_system(const sockaddr* system, std::uint16_t port) {
  SocketAddress address;
  address.port = port;
  if (system->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(system);
    std::memcpy(address.bytes.data(), &v4->sin_addr, 4);
    return address;
  }
  if (system->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(system);
    address.family = AddressFamily::ipv6;
    std::memcpy(address.bytes.data(), &v6->sin6_addr, 16);
    address.scope_id = v6->sin6_scope_id;
    return address;
  }
  return std::nullopt;
}

// The stream addresses getaddrinfo gives, in its order, without repeats.
std::vector<SocketAddress> stream_addresses(const std::string& host, std::uint16_t port, int family,
                                            int flags) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* found = nullptr;
  std::vector<SocketAddress> addresses;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return addresses;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_addr == nullptr) continue;
    std::optional<SocketAddress> address = from_system(entry->ai_addr, port);
    // A linear search keeps only the first occurrence of each address, so the resolver's order
    // stays as it was.
    if (address && std::find(addresses.begin(), addresses.end(), *address) == addresses.end()) {
      addresses.push_back(*address);
    }
  }
  freeaddrinfo(found);
  return addresses;
}

bool is_bracketed(const std::string& text) {
  return text.size() >= 2 && text.front() == '[' && text.back() == ']';
}

using Clock = std::chrono::steady_clock;

// Waits until the connect in progress ends or the deadline passes; 0, or the errno of the wait.
int wait_writable(int socket, std::optional<Clock::time_point> deadline) {
  for (;;) {
    int wait_ms = -1;
    if (deadline) {
      // Rounded up, so 0.4 ms left waits 1 ms instead of spinning with a zero timeout; with no
      // deadline, -1 waits without limit.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) return ETIMEDOUT;
      wait_ms = static_cast<int>(std::min<long long>(left, INT_MAX));
    }
    pollfd watched{socket, POLLOUT, 0};
    int ready = poll(&watched, 1, wait_ms);
    // poll also reports errors and hangups as ready, so connect_outcome decides what actually
    // happened.
    if (ready > 0) return 0;
    // On EINTR the loop recomputes the time left and waits again.
    if (ready < 0 && errno != EINTR) return errno;
  }
}

// The outcome of the connect once the socket is writable: 0 when connected, else its errno.
int connect_outcome(int socket) {
  int error = 0;
  socklen_t length = sizeof error;
  // SO_ERROR returns and clears the connect's pending error, such as ECONNREFUSED.
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  if (error != 0) return error;
  sockaddr_storage peer{};
  socklen_t peer_length = sizeof peer;
  // getpeername fails with ENOTCONN when the socket became writable without being connected.
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0) return errno;
  return 0;
}

bool make_blocking(int socket) {
  int flags = fcntl(socket, F_GETFL);
  return flags >= 0 && fcntl(socket, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

ConnectResult failed_connect(int socket, int error) {
  // socket_close also removes the socket from the worker's watch list.
  socket_close(socket);
  // ETIMEDOUT counts as timed_out whether it came from the wait's deadline or from the connect
  // itself.
  return {-1, error == ETIMEDOUT ? ConnectFailure::timed_out : ConnectFailure::failed, error};
}

}  // namespace

std::optional<SocketAddress> parse_address_literal(const std::string& text, std::uint16_t port) {
  // "[::1]" becomes "::1"; "[]" becomes empty and gives none.
  std::string bare = is_bracketed(text) ? text.substr(1, text.size() - 2) : text;
  if (bare.empty()) return std::nullopt;
  // IPv4 strictly dotted: the resolver would also take "192.0.2" or "0x7f.1" as numbers.
  SocketAddress address;
  address.port = port;
  if (inet_pton(AF_INET, bare.c_str(), address.bytes.data()) == 1) return address;
  // IPv6 through the resolver's number parser, which also knows "%zone".
  std::vector<SocketAddress> found = stream_addresses(bare, port, AF_INET6, AI_NUMERICHOST);
  if (found.empty()) return std::nullopt;
  return found.front();
}

std::vector<SocketAddress> resolve_stream_addresses(const std::string& host, std::uint16_t port) {
  // A literal gives exactly one address; "[name]" is not a literal and gives an empty result,
  // never a lookup.
  if (std::optional<SocketAddress> literal = parse_address_literal(host, port)) return {*literal};
  if (host.empty() || is_bracketed(host)) return {};
  return stream_addresses(host, port, AF_UNSPEC, 0);
}

ConnectResult socket_connect_within(const SocketAddress& address, std::int64_t timeout_ms) {
  std::optional<Clock::time_point> deadline;
  if (timeout_ms > 0) deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int family = address.family == AddressFamily::ipv4 ? AF_INET : AF_INET6;
  // Non-blocking so that connect returns at once and the wait below can respect the deadline.
  int socket = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (socket < 0) return {-1, ConnectFailure::no_socket, errno};
  // Registered before connecting, so a worker_abandon during the wait also reaches this socket.
  worker_watch_socket(socket);
  SystemAddress peer = to_system(address);
  if (connect(socket, peer.get(), peer.length) != 0) {
    // An interrupted non-blocking connect goes on in the background like one in progress.
    if (errno != EINPROGRESS && errno != EINTR) return failed_connect(socket, errno);
    int error = wait_writable(socket, deadline);
    if (error == 0) error = connect_outcome(socket);
    if (error != 0) return failed_connect(socket, error);
  }
  // Back to blocking, because socket_send and socket_receive rely on SO_SNDTIMEO and SO_RCVTIMEO
  // rather than on polling.
  if (!make_blocking(socket)) return failed_connect(socket, errno);
  turn_nagle_off(socket);
  return {socket, ConnectFailure::none, 0};
}

std::string address_text(const SocketAddress& address) {
  char text[INET6_ADDRSTRLEN] = {};
  int family = address.family == AddressFamily::ipv4 ? AF_INET : AF_INET6;
  inet_ntop(family, address.bytes.data(), text, sizeof text);
  std::string result = text;
  // The scope is written as its interface index: scope 2 gives "fe80::1%2".
  if (address.scope_id != 0) result += "%" + std::to_string(address.scope_id);
  return result;
}

std::string ehlo_address_literal(const SocketAddress& address) {
  if (address.family == AddressFamily::ipv4) return address_text(address);
  SocketAddress without_scope = address;
  // The scope is dropped because the EHLO literal carries no zone.
  without_scope.scope_id = 0;
  return "[IPv6:" + address_text(without_scope) + "]";
}

HostNameResult local_computer_name() {
  char name[HOST_NAME_MAX + 1] = {};
  // Passing one byte less than the zeroed buffer keeps a terminating null even when the name is
  // truncated.
  if (gethostname(name, sizeof name - 1) != 0) return {{}, errno};
  return {name, 0};
}

namespace {

// The resolver's view of the host's full name; the name itself when the resolver has none.
std::string canonical_host_name(const std::string& host_name) {
  addrinfo hints{};
  // Only IPv4 is asked for the canonical name; if that fails, the given name is kept.
  hints.ai_family = AF_INET;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* found = nullptr;
  std::string canonical = host_name;
  if (getaddrinfo(host_name.c_str(), nullptr, &hints, &found) == 0 && found != nullptr) {
    if (found->ai_canonname != nullptr) canonical = found->ai_canonname;
    freeaddrinfo(found);
  }
  return canonical;
}

std::string_view first_word(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  // Ends at a space, tab or CR: "  search a.test\r" gives "search".
  std::size_t end = text.find_first_of(" \t\r", start);
  return text.substr(start, end == std::string_view::npos ? end : end - start);
}

}  // namespace

std::string dns_domain_for(std::string_view canonical_name, std::string_view resolver_config) {
  std::size_t dot = canonical_name.find('.');
  // "mail.example.org" gives "example.org".
  if (dot != std::string_view::npos) return std::string(canonical_name.substr(dot + 1));
  while (!resolver_config.empty()) {
    std::size_t end = resolver_config.find('\n');
    std::string_view line = resolver_config.substr(0, end);
    resolver_config = end == std::string_view::npos ? "" : resolver_config.substr(end + 1);
    std::string_view keyword = first_word(line);
    if (keyword != "domain" && keyword != "search") continue;
    // The keyword's first occurrence is the word itself, since only blanks come before it; "search
    // corp.test lab.test" gives "corp.test".
    std::string_view rest = line.substr(line.find(keyword) + keyword.size());
    std::string_view value = first_word(rest);
    if (!value.empty()) return std::string(value);
  }
  return {};
}

std::optional<NetworkIdentity> network_identity() {
  HostNameResult host = local_computer_name();
  if (host.error != 0 || host.name.empty()) return std::nullopt;
  // A missing or unreadable file counts as an empty configuration.
  std::string resolver_config = read_whole_file("/etc/resolv.conf").value_or("");
  NetworkIdentity identity;
  // Up to the first dot, or the whole name when it has none.
  identity.host_name = host.name.substr(0, host.name.find('.'));
  identity.domain_name = dns_domain_for(canonical_host_name(host.name), resolver_config);
  return identity;
}
