#include "platform/sockets.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/files.h"
#include "platform/threads.h"

int socket_create() {
  int created = socket(AF_INET, SOCK_STREAM, 0);
  worker_watch_socket(created);
  return created;
}

bool socket_connect(int socket, Ipv4Address address, std::uint16_t port) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr.s_addr = address;
  int rc;
  do {
    rc = connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return false;
  int on = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return true;
}

long socket_send(int socket, const char* bytes, std::size_t length) {
  ssize_t n;
  do {
    n = send(socket, bytes, length, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

long socket_receive(int socket, char* buffer, std::size_t capacity) {
  ssize_t n;
  do {
    n = recv(socket, buffer, capacity, 0);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

void socket_close(int socket) {
  worker_unwatch_socket(socket);
  close(socket);
}

std::optional<Ipv4Address> parse_dotted_address(const std::string& text) {
  in_addr address{};
  if (inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
  return address.s_addr;
}

std::optional<Ipv4Address> lookup_host_address(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  Ipv4Address address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return address;
}

std::string dotted_address_text(Ipv4Address address) {
  in_addr value{};
  value.s_addr = address;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &value, text, sizeof text);
  return text;
}

HostNameResult local_computer_name() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {{}, errno};
  return {name, 0};
}

namespace {

// The resolver's view of the host's full name; the name itself when the resolver has none.
std::string canonical_host_name(const std::string& host_name) {
  addrinfo hints{};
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
  std::size_t end = text.find_first_of(" \t\r", start);
  return text.substr(start, end == std::string_view::npos ? end : end - start);
}

}  // namespace

std::string dns_domain_for(std::string_view canonical_name, std::string_view resolver_config) {
  std::size_t dot = canonical_name.find('.');
  if (dot != std::string_view::npos) return std::string(canonical_name.substr(dot + 1));
  while (!resolver_config.empty()) {
    std::size_t end = resolver_config.find('\n');
    std::string_view line = resolver_config.substr(0, end);
    resolver_config = end == std::string_view::npos ? "" : resolver_config.substr(end + 1);
    std::string_view keyword = first_word(line);
    if (keyword != "domain" && keyword != "search") continue;
    std::string_view rest = line.substr(line.find(keyword) + keyword.size());
    std::string_view value = first_word(rest);
    if (!value.empty()) return std::string(value);
  }
  return {};
}

std::optional<NetworkIdentity> network_identity() {
  HostNameResult host = local_computer_name();
  if (host.error != 0 || host.name.empty()) return std::nullopt;
  std::string resolver_config = read_whole_file("/etc/resolv.conf").value_or("");
  NetworkIdentity identity;
  identity.host_name = host.name.substr(0, host.name.find('.'));
  identity.domain_name = dns_domain_for(canonical_host_name(host.name), resolver_config);
  return identity;
}
