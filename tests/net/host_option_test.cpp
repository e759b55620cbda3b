/*
 * Checks parse_host_option, which splits an -h value into a host and an optional port. It accepts
 * names, IPv4, bare IPv6 with zones and bracketed IPv6 with the brackets dropped, and ports from 1
 * to 65535 with leading zeros allowed. The second test lists inputs that it must refuse.
 */
#include "net/host_option.h"

#include <gtest/gtest.h>

namespace {

TEST(HostOption, NamesLiteralsAndPorts) {
  const struct {
    std::string text, host;
    int port;  // -1: none named
  } cases[] = {
      {"mail.example.com", "mail.example.com", -1},
      {"192.0.2.1", "192.0.2.1", -1},
      {"::1", "::1", -1},
      {"2001:db8::25", "2001:db8::25", -1},
      {"::ffff:192.0.2.1", "::ffff:192.0.2.1", -1},
      {"fe80::1%eth0", "fe80::1%eth0", -1},
      {"[::1]", "::1", -1},
      {"[2001:DB8::1]", "2001:DB8::1", -1},
      {"mail.example.com:587", "mail.example.com", 587},
      {"192.0.2.1:25", "192.0.2.1", 25},
      {"[::1]:2525", "::1", 2525},
      {"[fe80::1%lo]:1", "fe80::1%lo", 1},
      {"host:65535", "host", 65535},
      {"host:0025", "host", 25},
  };
  for (const auto& c : cases) {
    std::optional<HostAndPort> parsed = parse_host_option(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->host, c.host) << c.text;
    // A missing port is read as -1 so it fits the int column.
    EXPECT_EQ(parsed->port ? *parsed->port : -1, c.port) << c.text;
  }
}

// Refusals include an empty host or port, port 0 or above 65535, a sign or a space, unbalanced
// brackets, a bracketed name, two colons on an unbracketed name, and an empty zone.
TEST(HostOption, RefusesWhatNamesNoServer) {
  for (const char* text :
       {"",          ":25",      "host:",     "host:0",    "host:65536", "host:100000", "host:2a",
        "host:+25",  "host: 25", "[::1",      "[]",        "[::1]x",     "[::1]:",      "[::1]:0",
        "[::1]:abc", "[host]",   "[host]:25", "mail:x:25", "fe80::1%",   "[::1%]"}) {
    EXPECT_FALSE(parse_host_option(text)) << text;
  }
}

}  // namespace
