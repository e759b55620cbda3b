/*
 * Tests dns_domain_for, which takes the domain after the first dot of the canonical name, and
 * otherwise the first non-empty domain or search entry in the resolver config text. A further test
 * checks that the local short host name has no dot.
 */
#include <gtest/gtest.h>

#include "platform/sockets.h"

namespace {

// An empty search line is skipped and a commented domain line is ignored; with neither entry the
// result is empty.
TEST(DnsDomain, CanonicalNameFirstThenResolverConfig) {
  const struct {
    const char *canonical, *resolver_config, *domain;
  } cases[] = {
      {"pc01.corp.example", "search other.example\n", "corp.example"},
      {"pc01", "nameserver 192.0.2.1\nsearch a.example b.example\n", "a.example"},
      {"pc01", "# domain no.example\nsearch\n  domain d.example\nsearch s.example\n", "d.example"},
      {"pc01", "nameserver 192.0.2.1\n", ""},
      {"pc01", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dns_domain_for(c.canonical, c.resolver_config), c.domain) << c.resolver_config;
  }
}

TEST(NetworkIdentity, ShortNameHasNoDot) {
  std::optional<NetworkIdentity> identity = network_identity();
  ASSERT_TRUE(identity.has_value());
  EXPECT_FALSE(identity->host_name.empty());
  EXPECT_EQ(identity->host_name.find('.'), std::string::npos);
}

}  // namespace
