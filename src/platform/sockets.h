// TCP sockets (IPv4), host names and the local network identity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// An IPv4 address in network byte order.
using Ipv4Address = std::uint32_t;

// A new IPv4 stream socket, or -1 when none can be made.
int socket_create();

// Connects the socket to the address and port. Turns Nagle's algorithm off on success: every
// write is a whole command or block and is followed by a reply read, so delaying the last small
// segment only costs a round trip. False when the connection cannot be made.
bool socket_connect(int socket, Ipv4Address address, std::uint16_t port);

// Writes up to `length` bytes; the number written, or a value below 1 on failure. Never raises
// SIGPIPE.
long socket_send(int socket, const char* bytes, std::size_t length);

// Reads up to `capacity` bytes; the number read, 0 when the peer closed, below 0 on failure.
long socket_receive(int socket, char* buffer, std::size_t capacity);

void socket_close(int socket);

// A dotted IPv4 text ("192.0.2.1"), or none when the text is not one.
std::optional<Ipv4Address> parse_dotted_address(const std::string& text);

// The first IPv4 address of a name, or none when it cannot be resolved.
std::optional<Ipv4Address> lookup_host_address(const std::string& name);

// Dotted text of an address.
std::string dotted_address_text(Ipv4Address address);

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
