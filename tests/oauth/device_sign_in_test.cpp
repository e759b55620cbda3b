// The device authorization grant against a fake endpoint, with a clock that moves only when the
// sign-in sleeps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "oauth/sign_in.h"
#include "oauth/token_store.h"
#include "oauth_test_support.h"
#include "support/fake_token_endpoint.h"
#include "support/temp_dir.h"

namespace {

using testing::HasSubstr;
using Form = std::map<std::string, std::string>;

// The sign-in name passed to sign_in; it must come back in the stored tokens and in the closing
// message.
const std::string user = "taro@example.com";

// Builds the device authorization answer with the given code lifetime and poll interval in
// seconds; its message carries a terminal escape sequence so the test can check what reaches the
// screen.
std::string device_json(int expires_in, int interval) {
  return R"({"device_code":"dc-1","user_code":"ABCD-EFGH","verification_uri":"https://microsoft.com/devicelogin",)"
         R"("expires_in":)" +
         std::to_string(expires_in) + R"(,"interval":)" + std::to_string(interval) +
         R"(,"message":"To sign in, use a web browser.\u001b[2J"})";
}

// A 400 with authorization_pending, which tells the poller to keep waiting at its current
// interval.
FakeHttpReply pending() {
  return {400, error_json("authorization_pending", "waiting")};
}

class DeviceSignInTest : public testing::Test {
 protected:
  // The custom provider has no built-in addresses, so both the token and the device code URLs
  // point at the fake endpoint.
  OAuthSettings settings_for(const FakeTokenEndpoint& endpoint) const {
    return {.provider = OAuthProvider::custom,
            .client_id = "client-1",
            .scope = "smtp offline_access",
            .token_url = endpoint.url("/token"),
            .device_url = endpoint.url("/devicecode")};
  }
  // Hands over the fake clock, so each wait between polls is recorded in time.sleeps and moves
  // time.now instead of really passing.
  std::optional<OAuthFailure> run(const FakeTokenEndpoint& endpoint) {
    return sign_in(settings_for(endpoint), token_file, user, ui, time.clock());
  }

  // Lets the TLS connections to the fake endpoint verify against the test CA for as long as the
  // fixture lives.
  TrustTestCaInProcess trust;
  TempDir dir;
  // Declared after dir because it is built from dir's path, and members are initialised in
  // declaration order.
  std::string token_file = dir.path() + "/orvel.ini.token";
  FakeClock time;
  RecordingUi ui;
};

TEST_F(DeviceSignInTest, PendingThenSuccess) {
  FakeTokenEndpoint endpoint(
      {{200, device_json(900, 3)}, pending(), pending(), {200, token_json("at-1", 3600, "rt-1")}});
  std::int64_t start = time.now;
  std::optional<OAuthFailure> failure = run(endpoint);
  ASSERT_FALSE(failure) << failure->reason_line;
  ASSERT_EQ(ui.device_codes.size(), 1u);
  EXPECT_EQ(ui.device_codes[0].uri, "https://microsoft.com/devicelogin");
  EXPECT_EQ(ui.device_codes[0].code, "ABCD-EFGH");
  // The endpoint's message reaches the screen without its escape character.
  EXPECT_EQ(ui.device_codes[0].message, "To sign in, use a web browser. [2J");
  // One wait of the 3-second interval before each of the three polls, so the clock moves 9 seconds
  // in all.
  EXPECT_EQ(time.sleeps, (std::vector<std::int64_t>{3, 3, 3}));
  std::vector<FakeHttpRequest> requests = endpoint.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].target, "/devicecode");
  EXPECT_EQ(requests[0].form, (Form{{"client_id", "client-1"}, {"scope", "smtp offline_access"}}));
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(requests[i].target, "/token");
    EXPECT_EQ(requests[i].form,
              (Form{{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                    {"device_code", "dc-1"},
                    {"client_id", "client-1"}}));
  }
  std::optional<StoredTokens> stored = load_tokens(token_file);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->refresh_token, "rt-1");
  EXPECT_EQ(stored->access_token, "at-1");
  // The expiry counts from the moment the token arrived: 9 seconds of waits plus the 3600-second
  // lifetime.
  EXPECT_EQ(stored->expires_at, start + 9 + 3600);
  EXPECT_EQ(stored->user, user);
  EXPECT_THAT(ui.messages.back(), HasSubstr("Signed in as taro@example.com"));
}

TEST_F(DeviceSignInTest, SlowDownAddsFiveSecondsEachTime) {
  FakeTokenEndpoint endpoint({{200, device_json(900, 2)},
                              {400, error_json("slow_down", "")},
                              pending(),
                              {400, error_json("slow_down", "")},
                              {200, token_json("at-1", 3600, "rt-1")}});
  EXPECT_FALSE(run(endpoint));
  // Each slow_down raises the interval by 5 for every later wait: 2 before the first poll, 7 after
  // the first slow_down, 7 again after the pending, and 12 after the second slow_down.
  EXPECT_EQ(time.sleeps, (std::vector<std::int64_t>{2, 7, 7, 12}));
}

TEST_F(DeviceSignInTest, CodeExpiresWhileWaiting) {
  FakeTokenEndpoint endpoint({{200, device_json(10, 4)}, pending(), pending(), pending()});
  std::optional<OAuthFailure> failure = run(endpoint);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->reason_line, "OAuth 2.0: the code expired before the sign-in was done");
  // Polls at 4 and 8 seconds; at 12 the code has run out and nothing more is asked.
  EXPECT_EQ(endpoint.requests().size(), 3u);
  EXPECT_FALSE(load_tokens(token_file));
}

TEST_F(DeviceSignInTest, EndpointEndsTheWait) {
  struct Case {
    FakeHttpReply reply;
    std::string reason;
  } cases[] = {
      {{400, error_json("expired_token", "")},
       "OAuth 2.0: the code expired before the sign-in was done"},
      {{400, error_json("authorization_declined", "")}, "OAuth 2.0: the sign-in was declined"},
      {{400, error_json("access_denied", "")}, "OAuth 2.0: the sign-in was declined"},
      {{200, token_json("at-1", 3600)},
       "OAuth 2.0: the endpoint gave no refresh token (offline access was not granted)"},
  };
  // All cases share one fixture, so the token file must stay absent after every failure.
  for (const Case& c : cases) {
    FakeTokenEndpoint endpoint({{200, device_json(900, 5)}, pending(), c.reply});
    std::optional<OAuthFailure> failure = run(endpoint);
    ASSERT_TRUE(failure) << c.reason;
    EXPECT_EQ(failure->reason_line, c.reason);
    // The device code request, the pending poll and the poll that ends the wait; nothing further
    // is sent.
    EXPECT_EQ(endpoint.requests().size(), 3u) << c.reason;
    EXPECT_FALSE(load_tokens(token_file)) << c.reason;
  }
}

TEST_F(DeviceSignInTest, DeviceEndpointRefusesTheClient) {
  FakeTokenEndpoint endpoint(
      {{400, error_json("invalid_client", "AADSTS7000218: public client flows are not allowed")}});
  std::optional<OAuthFailure> failure = run(endpoint);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->reason_line,
            "OAuth 2.0: " + endpoint.url("/devicecode") +
                " answered invalid_client: AADSTS7000218: public client flows are not allowed");
  // The refusal comes before any code exists, so nothing is shown and no wait begins.
  EXPECT_TRUE(ui.device_codes.empty());
  EXPECT_TRUE(time.sleeps.empty());
}

}  // namespace
