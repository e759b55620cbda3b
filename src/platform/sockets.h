// TCP sockets (IPv4 and IPv6), host names and the local network identity.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What socket_send and socket_receive return when the time limit set on the socket passed with
// no progress: the peer is there but stalled.
inline constexpr long socket_timed_out = -2;

// Writes up to `length` bytes; the number written, or a value below 1 on failure
// (socket_timed_out when the send time limit passed before any byte could go). Never raises
// SIGPIPE.
long socket_send(int socket, const char* bytes, std::size_t length);

// Reads up to `capacity` bytes; the number read, 0 when the peer closed, below 0 on failure
// (socket_timed_out when the receive time limit passed without a byte).
long socket_receive(int socket, char* buffer, std::size_t capacity);

// Limits how long each later socket_send waits for room to write and each later socket_receive
// waits for a byte (SO_SNDTIMEO, SO_RCVTIMEO: set once, no cost per call). 0 or below removes the
// limit. Callers that want one limit for a whole reply set the time still left before each read.
// False when the system refuses.
bool socket_set_send_timeout(int socket, std::int64_t timeout_ms);
bool socket_set_receive_timeout(int socket, std::int64_t timeout_ms);

void socket_close(int socket);

enum class AddressFamily { ipv4, ipv6 };

// One address of a stream server.
struct SocketAddress {
  AddressFamily family = AddressFamily::ipv4;
  std::array<std::uint8_t, 16> bytes{};  // network byte order; an IPv4 address uses the first 4
  std::uint32_t scope_id = 0;            // the interface of an IPv6 link-local address, else 0
  std::uint16_t port = 0;
  bool operator==(const SocketAddress&) const = default;
};

// An IPv4 or IPv6 literal, with or without brackets ("192.0.2.1", "::1", "[::1]", "fe80::1%lo"),
// with the port; none when the text is not one. No name service is asked.
std::optional<SocketAddress> parse_address_literal(const std::string& text, std::uint16_t port);

// Every stream address of the host for both families, in the order the resolver gives them
// (duplicates dropped), each with the port. A literal is parsed without asking the name service;
// a bracketed text must be a literal. Empty when the host cannot be resolved.
std::vector<SocketAddress> resolve_stream_addresses(const std::string& host, std::uint16_t port);

enum class ConnectFailure {
  none,
  no_socket,  // no socket could be made
  failed,     // refused, unreachable, or any other error of the connect itself
  timed_out,  // no answer within the time limit
};

struct ConnectResult {
  int socket = -1;  // the connected socket when failure is none; the caller closes it
  ConnectFailure failure = ConnectFailure::none;
  int error = 0;  // errno of the failure
};

// Makes a socket of the address's family and connects it, waiting at most `timeout_ms` (no limit
// when 0 or below). The connected socket is blocking, with Nagle's algorithm off as after
// socket_connect. On failure nothing is left open. A worker given up on ends the wait.
ConnectResult socket_connect_within(const SocketAddress& address, std::int64_t timeout_ms);

// Numeric text of the address: "192.0.2.1", "2001:db8::1" (with "%<index>" for a scope).
std::string address_text(const SocketAddress& address);

// The address as the EHLO and HELO argument: IPv4 dotted as it is ("192.0.2.1"), IPv6 as the
// address literal "[IPv6:2001:db8::1]".
std::string ehlo_address_literal(const SocketAddress& address);

struct HostNameResult {
  std::string name;  // filled when error is 0
  int error = 0;     // errno of the failed call
};
// The computer's host name as the system reports it.
HostNameResult local_computer_name();

struct NetworkIdentity {
  std::string host_name;    // the short name: the host name up to its first dot
  std::string domain_name;  // its DNS domain, possibly empty
};
// The host's short name and DNS domain; none when the host has no name.
std::optional<NetworkIdentity> network_identity();

// The DNS domain for a canonical host name: what follows its first dot; without a dot, the first
// "domain" or "search" entry of the resolver configuration text; else empty.
std::string dns_domain_for(std::string_view canonical_name, std::string_view resolver_config);
