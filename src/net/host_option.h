// The server named on the command line (-h): a host name, an IPv4 or IPv6 literal, with or without
// a port. Pure text handling; the name is resolved elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct HostAndPort {
  std::string host;                   // without the brackets of "[::1]"
  std::optional<std::uint16_t> port;  // set only when the text names a port
};

// Accepts "name", "192.0.2.1", "::1", "[::1]", "name:port", "192.0.2.1:port" and "[::1]:port". A
// text with two or more colons outside brackets is an IPv6 literal without a port. None for an
// empty host, brackets that hold no IPv6 literal or are not closed, anything but ":port" after
// them, and a port that is not a decimal number from 1 to 65535.
std::optional<HostAndPort> parse_host_option(std::string_view text);
