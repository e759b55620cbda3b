/*
 * Splits the -h text into a host and an optional port by its shape: a leading '[' means a
 * bracketed IPv6 literal, two or more colons mean an unbracketed one, and a single colon means a
 * host and port.
 */
#include "net/host_option.h"

#include <algorithm>

namespace {

std::optional<std::uint16_t> parse_port(std::string_view text) {
  // At most five digits keeps the value far below unsigned overflow; "65536" still passes here and
  // is then rejected by the range check.
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// Hex digits, colons and dots with at least one colon, then optionally "%zone".
bool looks_like_ipv6(std::string_view text) {
  std::string_view address = text.substr(0, text.find('%'));
  // "fe80::1%" leaves a 7-character address from 8 characters of text and is refused; with no '%'
  // the whole text is the address.
  if (address.size() + 1 == text.size()) return false;  // "%" with no zone after it
  bool allowed = std::all_of(address.begin(), address.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
           c == '.';
  });
  return allowed && address.find(':') != std::string_view::npos;
}

std::optional<HostAndPort> parse_bracketed(std::string_view text) {
  std::size_t close = text.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  // For "[::1]:25", close is 4, inside is "::1" and after is ":25".
  std::string_view inside = text.substr(1, close - 1);
  std::string_view after = text.substr(close + 1);
  if (!looks_like_ipv6(inside)) return std::nullopt;
  HostAndPort parsed{std::string(inside), std::nullopt};
  if (after.empty()) return parsed;
  if (after[0] != ':') return std::nullopt;
  parsed.port = parse_port(after.substr(1));
  if (!parsed.port) return std::nullopt;
  return parsed;
}

}  // namespace

std::optional<HostAndPort> parse_host_option(std::string_view text) {
  if (text.starts_with('[')) return parse_bracketed(text);
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    if (text.empty()) return std::nullopt;
    return HostAndPort{std::string(text), std::nullopt};
  }
  // With a second colon nothing is taken as a port, so "::1:25" is one whole address.
  if (text.find(':', colon + 1) != std::string_view::npos) {
    if (!looks_like_ipv6(text)) return std::nullopt;
    return HostAndPort{std::string(text), std::nullopt};
  }
  std::string_view host = text.substr(0, colon);
  std::optional<std::uint16_t> port = parse_port(text.substr(colon + 1));
  if (host.empty() || !port) return std::nullopt;
  return HostAndPort{std::string(host), port};
}
