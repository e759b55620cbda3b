/*
 * Checks the PKCE helpers: pkce_challenge against a fixed verifier and challenge pair,
 * base64url_encode for its padding and alphabet, and random_url_text for length, characters and
 * variety.
 */
#include "oauth/pkce.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(Pkce, ChallengeOfTheRfc7636AppendixBVerifier) {
  EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

// Leftover bytes get no '=' padding: 1 byte makes 2 characters, 2 make 3, and 3 make 4.
TEST(Pkce, Base64UrlHasNoPaddingAndTheUrlAlphabet) {
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"", ""},
      {"f", "Zg"},
      {"fo", "Zm8"},
      {"foo", "Zm9v"},
      {"\xfb\xff\xbf", "-_-_"},  // "+/+/" in the standard alphabet
  };
  for (const Case& c : cases) EXPECT_EQ(base64url_encode(c.bytes), c.text) << c.text;
}

// 32 bytes make the 43-character verifier RFC 7636 recommends; two draws differ.
TEST(Pkce, RandomVerifiers) {
  std::set<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    std::optional<std::string> verifier = random_url_text(32);
    ASSERT_TRUE(verifier);
    // 32 bytes are 256 bits, which need 43 six-bit base64url characters with no padding.
    EXPECT_EQ(verifier->size(), 43u);
    EXPECT_EQ(verifier->find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    seen.insert(*verifier);
  }
  EXPECT_EQ(seen.size(), 4u);
}

}  // namespace
