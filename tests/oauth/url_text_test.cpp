/*
 * Checks the URL text helpers: form encoding of request bodies, percent encoding and decoding,
 * splitting a query into parameters, and taking the query out of a request address.
 */
#include "oauth/url_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using namespace std::string_literals;

TEST(UrlText, FormEncodingEscapesEverythingButUnreservedBytes) {
  // Only letters, digits and the unreserved characters -._~ stay as they are. A space becomes '+',
  // and every other byte, high bytes included, becomes %XX in uppercase hex.
  EXPECT_EQ(form_encode({{"grant_type", "refresh_token"},
                         {"scope", "https://outlook.office.com/SMTP.Send offline_access"},
                         {"client_secret", "a+b/c=d&e~f_g.h-i%"},
                         {"k", "\x01\xff\xe3\x81\x82"s}}),
            "grant_type=refresh_token"
            "&scope=https%3A%2F%2Foutlook.office.com%2FSMTP.Send+offline_access"
            "&client_secret=a%2Bb%2Fc%3Dd%26e~f_g.h-i%25"
            "&k=%01%FF%E3%81%82");
  EXPECT_EQ(form_encode({}), "");
  // Unlike form_encode, percent_encode writes a space as %20.
  EXPECT_EQ(percent_encode("a b+c"), "a%20b%2Bc");
}

TEST(UrlText, QueryParametersDecode) {
  // '+' decodes to a space, a name without '=' gets an empty value, and for a repeated name the
  // first value wins, so code stays "4/0Ab x".
  auto parameters = query_parameters("code=4%2F0Ab+x&state=s&empty=&flag&code=second");
  ASSERT_TRUE(parameters);
  EXPECT_EQ(*parameters, (std::map<std::string, std::string>{
                             {"code", "4/0Ab x"}, {"state", "s"}, {"empty", ""}, {"flag", ""}}));
  // A truncated or non-hex escape in either a name or a value fails the whole query, not just that
  // pair.
  for (const char* bad : {"a=%", "a=%4", "a=%zz", "%g1=b"}) {
    EXPECT_FALSE(query_parameters(bad)) << bad;
  }
  EXPECT_EQ(percent_decode("%e3%81%82"), "\xe3\x81\x82");
}

TEST(UrlText, QueryOfAddress) {
  // The query is the text after '?' and before '#', and an address with no '?' gives an empty
  // query.
  EXPECT_EQ(query_of_address("http://127.0.0.1:5000/?state=a&code=b#frag"), "state=a&code=b");
  EXPECT_EQ(query_of_address("/?x=1"), "x=1");
  EXPECT_EQ(query_of_address("http://127.0.0.1:5000/"), "");
}

}  // namespace
