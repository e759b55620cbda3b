/*
 * Checks how raw token-endpoint answers, given as an HTTP status and a body, are turned into
 * either granted tokens, device-authorization details or an endpoint error, and how endpoint text
 * is made safe to print. read_token_answer and read_device_answer each return a variant, so every
 * test first checks which alternative came back before reading its fields. Unusable bodies become
 * an invalid_response error whose description gives only the status and what was wrong, never the
 * body itself.
 */
#include "oauth/token_response.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(TokenResponse, TokenAnswers) {
  // expires_in arrives here as the JSON string "3599" and is still read as the number 3599, and a
  // lowercase "bearer" token_type is accepted.
  auto granted = read_token_answer(
      {200,
       R"({"access_token":"at","token_type":"bearer","expires_in":"3599","refresh_token":"rt","scope":"s"})"});
  ASSERT_TRUE(std::holds_alternative<GrantedTokens>(granted));
  const GrantedTokens& tokens = std::get<GrantedTokens>(granted);
  EXPECT_EQ(tokens.access_token, "at");
  EXPECT_EQ(tokens.refresh_token, "rt");
  EXPECT_EQ(tokens.expires_in, 3599);
  EXPECT_EQ(tokens.scope, "s");
}

// Each case must give an EndpointError. The 500 case shows that a body that is not an OAuth answer
// is never copied into the description; only "HTTP 500" and the reason are.
TEST(TokenResponse, ErrorsAndUnusableAnswers) {
  struct Case {
    long status;
    std::string body;
    std::string error, description;
  } cases[] = {
      {400, R"({"error":"invalid_grant","error_description":"AADSTS70008: expired"})",
       "invalid_grant", "AADSTS70008: expired"},
      {401, R"({"error":"invalid_client"})", "invalid_client", ""},
      // An error is an error whatever the status says.
      {200, R"({"error":"slow_down"})", "slow_down", ""},
      {500, "<html>secret-looking body</html>", "invalid_response",
       "HTTP 500, not an OAuth 2.0 answer"},
      {200, "not json", "invalid_response", "HTTP 200, not a JSON object"},
      {200, R"(["access_token"])", "invalid_response", "HTTP 200, not a JSON object"},
      {200, R"({"token_type":"Bearer"})", "invalid_response", "HTTP 200, no access_token"},
      {200, R"({"access_token":"at","token_type":"mac"})", "invalid_response",
       "HTTP 200, token_type mac"},
  };
  // The body is streamed with each failure so the failing case can be told apart from the others.
  for (const Case& c : cases) {
    auto read = read_token_answer({c.status, c.body});
    ASSERT_TRUE(std::holds_alternative<EndpointError>(read)) << c.body;
    EXPECT_EQ(std::get<EndpointError>(read).error, c.error) << c.body;
    EXPECT_EQ(std::get<EndpointError>(read).description, c.description) << c.body;
  }
}

// The device answer names its address verification_url but still fills verification_uri, and with
// no interval in the body the interval becomes 5.
TEST(TokenResponse, DeviceAnswers) {
  auto device = read_device_answer(
      {200,
       R"({"device_code":"dc","user_code":"UC-1","verification_url":"https://v","expires_in":900})"});
  ASSERT_TRUE(std::holds_alternative<DeviceAuthorization>(device));
  EXPECT_EQ(std::get<DeviceAuthorization>(device).verification_uri, "https://v");
  EXPECT_EQ(std::get<DeviceAuthorization>(device).interval, 5);
  // A device answer lacking the verification address and the lifetime is refused as an error
  // rather than filled with defaults.
  auto incomplete = read_device_answer({200, R"({"device_code":"dc","user_code":"UC"})"});
  EXPECT_TRUE(std::holds_alternative<EndpointError>(incomplete));
}

// Text from an endpoint cannot move the cursor or start an escape sequence on the terminal, and a
// cut never splits a character.
TEST(TokenResponse, PrintableText) {
  // Each of the three control bytes \r, \n and \x1b becomes one space, which gives the three
  // spaces after "bad" while the rest of the text is kept.
  EXPECT_EQ(endpoint_error_text({"invalid_client", "bad\r\n\x1b[2Jsecret"}),
            "invalid_client: bad  \x20[2Jsecret");
  // "ab" plus a three-byte character is 5 bytes, so a limit of 4 would land inside the character
  // and only "ab" is kept.
  EXPECT_EQ(printable_text("ab\xe3\x81\x82", 4), "ab");
  EXPECT_EQ(printable_text("ab\xe3\x81\x82", 5), "ab\xe3\x81\x82");
  EXPECT_EQ(printable_text("abc", 2), "ab");
  // A 400-byte description makes the whole text, "e: " included, stop at 300 bytes.
  EXPECT_EQ(endpoint_error_text({"e", std::string(400, 'x')}).size(), 300u);
}

}  // namespace
