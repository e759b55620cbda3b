/*
 * Checks the SASL initial responses built for XOAUTH2 and OAUTHBEARER, in raw and base64 form, and
 * the fixed answers sent back after a server's error challenge.
 */
#include "oauth/sasl_text.h"

#include <gtest/gtest.h>

#include <string>

#include "encoding/base64.h"

namespace {

using namespace std::string_literals;

TEST(SaslText, Xoauth2InitialResponse) {
  // Fields are separated by a 0x01 byte, and the response ends with two of them.
  EXPECT_EQ(xoauth2_initial_response("taro@example.com", "ya29.token"),
            "user=taro@example.com\x01"
            "auth=Bearer ya29.token\x01\x01"s);
  // The example of Google's XOAUTH2 description.
  EXPECT_EQ(xoauth2_initial_response_base64("someuser@example.com",
                                            "ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg"),
            "dXNlcj1zb21ldXNlckBleGFtcGxlLmNvbQFhdXRoPUJlYXJlciB5YTI5LnZGOWRmdDRxbVRjMk52YjNSbGNrQm"
            "hkSFJoZG1semRHRXVZMjl0Q2cBAQ==");
}

TEST(SaslText, OauthbearerInitialResponse) {
  // OAUTHBEARER begins with the header "n,a=", the user and a comma, then host, port and bearer
  // token as 0x01-separated fields.
  EXPECT_EQ(oauthbearer_initial_response("taro@example.com", "smtp.gmail.com", 465, "tok"),
            "n,a=taro@example.com,\x01host=smtp.gmail.com\x01port=465\x01"
            "auth=Bearer tok\x01\x01"s);
  // RFC 5801: "," and "=" in the authorization identity are escaped.
  EXPECT_EQ(oauthbearer_initial_response("a,b=c", "h", 587, "t"),
            "n,a=a=2Cb=3Dc,\x01host=h\x01port=587\x01"
            "auth=Bearer t\x01\x01"s);
  // RFC 7628 section 4.1's example, taken apart and encoded again.
  std::string encoded = oauthbearer_initial_response_base64(
      "user@example.com", "server.example.com", 143, "vF9dft4qmTc2Nvb3RlckBhbHRhdmlzdGEuY29tCg==");
  // Compared after decoding, so the check pins the exact bytes rather than an encoded string.
  EXPECT_EQ(base64_decode(encoded),
            "n,a=user@example.com,\x01host=server.example.com\x01port=143\x01"
            "auth=Bearer vF9dft4qmTc2Nvb3RlckBhbHRhdmlzdGEuY29tCg==\x01\x01"s);
}

TEST(SaslText, ErrorChallengeAnswers) {
  EXPECT_EQ(xoauth2_error_answer, "");
  EXPECT_EQ(base64_decode(std::string(oauthbearer_error_answer)), "\x01"s);
}

}  // namespace
