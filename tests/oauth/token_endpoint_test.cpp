// Access tokens by grant, against a fake token endpoint over TLS.
#include "oauth/token_endpoint.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "oauth/token_store.h"
#include "oauth_test_support.h"
#include "settings/password.h"
#include "support/fake_server.h"
#include "support/fake_token_endpoint.h"
#include "support/temp_dir.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using Form = std::map<std::string, std::string>;

// The default sign-in name for obtain and for stored sign-ins; one test swaps it to show that a
// sign-in serves only its own user.
const std::string user = "taro@example.com";

// Each test gets its own temporary token file and fake clock, so stored sign-ins and expiry times
// never carry over between tests.
class TokenEndpointTest : public testing::Test {
 protected:
  // The secret is kept encrypted as it would be in the settings; the request forms show it sent in
  // plain text, so obtain_access_token decrypts it before sending.
  OAuthSettings settings_for(const FakeTokenEndpoint& endpoint, OAuthGrant grant) const {
    return {.provider = OAuthProvider::custom,
            .grant = grant,
            .client_id = "client-1",
            .client_secret = password_encrypt("s3cret"),
            .scope = "smtp",
            .token_url = endpoint.url("/token")};
  }
  // Writes a sign-in that holds only a refresh token, tied to the token URL, client and user given
  // here.
  void store_refresh_token(const OAuthSettings& settings, const std::string& refresh_token,
                           const std::string& for_user = user) const {
    StoredTokens tokens;
    tokens.token_url = settings.token_url;
    tokens.client_id = settings.client_id;
    tokens.user = for_user;
    tokens.refresh_token = refresh_token;
    ASSERT_TRUE(save_tokens(token_file, tokens));
  }
  // The fake clock decides whether a cached access token is still fresh; nothing on this path
  // sleeps.
  std::variant<AccessToken, OAuthFailure> obtain(const OAuthSettings& settings,
                                                 const std::string& as = user) {
    return obtain_access_token(settings, token_file, as, time.clock());
  }

  TrustTestCaInProcess trust;
  TempDir dir;
  std::string token_file = dir.path() + "/orvel.ini.token";
  FakeClock time;
};

// Folds both outcomes into one string, so a single EXPECT_EQ compares tokens and failures alike.
std::string token_of(const std::variant<AccessToken, OAuthFailure>& result) {
  if (const OAuthFailure* failure = std::get_if<OAuthFailure>(&result)) {
    return "failure: " + failure->reason_line;
  }
  return std::get<AccessToken>(result).value;
}

// Returns a placeholder with sign_in_again false when a token came, so checks fail with a readable
// reason instead of throwing bad_variant_access; the placeholder is static so the returned
// reference stays valid.
const OAuthFailure& failure_of(const std::variant<AccessToken, OAuthFailure>& result) {
  static const OAuthFailure none{"(a token came)", false};
  const OAuthFailure* failure = std::get_if<OAuthFailure>(&result);
  return failure ? *failure : none;
}

TEST_F(TokenEndpointTest, RefreshGrantStoresTheRotatedRefreshToken) {
  FakeTokenEndpoint endpoint({{200, token_json("at-1", 3600, "rt-2")}});
  OAuthSettings settings = settings_for(endpoint, OAuthGrant::refresh_token);
  store_refresh_token(settings, "rt-1");
  auto result = obtain(settings);
  EXPECT_EQ(token_of(result), "at-1");
  // No sleep has happened, so now is the moment of the answer and the expiry is now plus the
  // 3600-second lifetime.
  EXPECT_EQ(std::get<AccessToken>(result).expires_at, time.now + 3600);
  ASSERT_EQ(endpoint.requests().size(), 1u);
  EXPECT_EQ(endpoint.requests()[0].form, (Form{{"grant_type", "refresh_token"},
                                               {"refresh_token", "rt-1"},
                                               {"client_id", "client-1"},
                                               {"client_secret", "s3cret"},
                                               {"scope", "smtp"}}));
  std::optional<StoredTokens> stored = load_tokens(token_file);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->refresh_token, "rt-2");
  EXPECT_EQ(stored->access_token, "at-1");
  EXPECT_EQ(stored->expires_at, time.now + 3600);
  struct stat info {};
  ASSERT_EQ(::stat(token_file.c_str(), &info), 0);
  // The token file is readable and writable by its owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::string text = read_file(token_file);
  // Neither token appears as plain text anywhere in the file.
  EXPECT_THAT(text, Not(HasSubstr("at-1")));
  EXPECT_THAT(text, Not(HasSubstr("rt-2")));
}

// Without a new refresh token in the answer the stored one stays; a public client sends no secret.
TEST_F(TokenEndpointTest, RefreshGrantKeepsTheRefreshTokenWhenNoneComes) {
  FakeTokenEndpoint endpoint({{200, token_json("at-1", 3600)}});
  OAuthSettings settings = settings_for(endpoint, OAuthGrant::refresh_token);
  // An empty secret means a public client, which sends no client_secret field.
  settings.client_secret.clear();
  store_refresh_token(settings, "rt-1");
  EXPECT_EQ(token_of(obtain(settings)), "at-1");
  EXPECT_EQ(endpoint.requests().at(0).form.count("client_secret"), 0u);
  EXPECT_EQ(load_tokens(token_file)->refresh_token, "rt-1");
}

// The access token is reused until a minute before it expires; then a new one is asked for.
TEST_F(TokenEndpointTest, AccessTokenIsReusedUntilAMinuteBeforeExpiry) {
  FakeTokenEndpoint endpoint(
      {{200, token_json("at-1", 3600, "rt-2")}, {200, token_json("at-2", 3600, "rt-3")}});
  OAuthSettings settings = settings_for(endpoint, OAuthGrant::refresh_token);
  store_refresh_token(settings, "rt-1");
  std::int64_t start = time.now;
  EXPECT_EQ(token_of(obtain(settings)), "at-1");
  // A 3600-second token ends at start + 3600; it is reused while now is below start + 3540, sixty
  // seconds earlier, and refreshed from then on.
  time.now = start + 3539;
  EXPECT_EQ(token_of(obtain(settings)), "at-1");
  EXPECT_EQ(endpoint.requests().size(), 1u);
  time.now = start + 3540;
  EXPECT_EQ(token_of(obtain(settings)), "at-2");
  ASSERT_EQ(endpoint.requests().size(), 2u);
  // The refresh uses rt-2, the rotated token saved from the first answer.
  EXPECT_EQ(endpoint.requests()[1].form.at("refresh_token"), "rt-2");
}

// A stored access token is for one endpoint, client, user and scope.
TEST_F(TokenEndpointTest, StoredTokensServeOnlyTheirOwnSignIn) {
  FakeTokenEndpoint endpoint({{200, token_json("at-1", 3600)}, {200, token_json("at-2", 3600)}});
  OAuthSettings settings = settings_for(endpoint, OAuthGrant::refresh_token);
  store_refresh_token(settings, "rt-1");
  EXPECT_EQ(token_of(obtain(settings)), "at-1");
  // Another scope: a new access token from the same refresh token.
  settings.scope = "smtp other";
  EXPECT_EQ(token_of(obtain(settings)), "at-2");
  EXPECT_EQ(endpoint.requests().size(), 2u);
  // Another user or client: the sign-in does not belong to it.
  for (auto change : {+[](OAuthSettings&, std::string&u) { u = "hanako@example.com"; },
                      +[](OAuthSettings&s, std::string&) { s.client_id = "client-2"; }}) {
    OAuthSettings other = settings;
    std::string as = user;
    change(other, as);
    auto result = obtain(other, as);
    const OAuthFailure& failure = failure_of(result);
    EXPECT_TRUE(failure.sign_in_again) << failure.reason_line;
    EXPECT_THAT(failure.reason_line, HasSubstr("no sign-in is stored for " + as));
  }
  // The refused sign-ins sent nothing to the endpoint.
  EXPECT_EQ(endpoint.requests().size(), 2u);
}

TEST_F(TokenEndpointTest, NoStoredSignIn) {
  // No replies are scripted; the failure comes before any request.
  FakeTokenEndpoint endpoint({});
  auto result = obtain(settings_for(endpoint, OAuthGrant::refresh_token));
  EXPECT_EQ(failure_of(result).reason_line,
            "OAuth 2.0: no sign-in is stored for taro@example.com with this client (sign in from "
            "the setup menu)");
  EXPECT_TRUE(failure_of(result).sign_in_again);
  EXPECT_TRUE(endpoint.requests().empty());
}

TEST_F(TokenEndpointTest, InvalidGrantAsksForANewSignIn) {
  FakeTokenEndpoint endpoint(
      {{400, error_json("invalid_grant", "AADSTS70000: The refresh token has expired.")}});
  OAuthSettings settings = settings_for(endpoint, OAuthGrant::refresh_token);
  store_refresh_token(settings, "rt-1");
  auto result = obtain(settings);
  EXPECT_EQ(failure_of(result).reason_line,
            "OAuth 2.0: " + settings.token_url +
                " answered invalid_grant: AADSTS70000: The refresh token has expired. (sign in "
                "again from the setup menu)");
  EXPECT_TRUE(failure_of(result).sign_in_again);
  // The rejected refresh token is left in place rather than erased.
  EXPECT_EQ(load_tokens(token_file)->refresh_token, "rt-1");
}

TEST_F(TokenEndpointTest, ClientCredentialsGrant) {
  FakeTokenEndpoint endpoint({{200, token_json("app-1", 3599)}});
  OAuthSettings settings = settings_for(endpoint, OAuthGrant::client_credentials);
  settings.provider = OAuthProvider::microsoft;
  // With the microsoft provider and no scope, the .default scope of the client credentials grant
  // is filled in.
  settings.scope.clear();
  EXPECT_EQ(token_of(obtain(settings)), "app-1");
  // The second call reuses the 3599-second token, so only one request reaches the endpoint.
  EXPECT_EQ(token_of(obtain(settings)), "app-1");
  ASSERT_EQ(endpoint.requests().size(), 1u);
  EXPECT_EQ(endpoint.requests()[0].form,
            (Form{{"grant_type", "client_credentials"},
                  {"client_id", "client-1"},
                  {"client_secret", "s3cret"},
                  {"scope", "https://outlook.office365.com/.default"}}));
}

TEST_F(TokenEndpointTest, ClientCredentialsFailures) {
  FakeTokenEndpoint endpoint(
      {{401, error_json("invalid_client", "AADSTS7000215: Invalid client secret provided.")}});
  OAuthSettings settings = settings_for(endpoint, OAuthGrant::client_credentials);
  auto result = obtain(settings);
  EXPECT_EQ(failure_of(result).reason_line,
            "OAuth 2.0: " + settings.token_url +
                " answered invalid_client: AADSTS7000215: Invalid client secret provided.");
  // A rejected client secret is a setup problem, not a lapsed sign-in, so sign_in_again stays
  // false and nothing is stored.
  EXPECT_FALSE(failure_of(result).sign_in_again);
  EXPECT_FALSE(load_tokens(token_file));
  settings.client_secret.clear();
  // Caught before any request: the count stays at one.
  EXPECT_EQ(failure_of(obtain(settings)).reason_line, "OAuth 2.0: OAUTH2_CLIENT_SECRET is not set");
  EXPECT_EQ(endpoint.requests().size(), 1u);
}

TEST_F(TokenEndpointTest, UnreachableOrUntrustedEndpoint) {
  FakeTokenEndpoint untrusted({}, {.certificate = ServerCertificate::untrusted_issuer});
  OAuthSettings settings = settings_for(untrusted, OAuthGrant::client_credentials);
  auto result = obtain(settings);
  const OAuthFailure& failure = failure_of(result);
  EXPECT_THAT(failure.reason_line, HasSubstr("OAuth 2.0: cannot reach " + settings.token_url));
  // The reason must not carry the client secret.
  EXPECT_THAT(failure.reason_line, Not(HasSubstr("s3cret")));
  EXPECT_GE(untrusted.failed_handshakes(), 1);
  // A loopback port with no listener, so the connection itself fails.
  settings.token_url = "https://127.0.0.1:" + std::to_string(unused_loopback_port()) + "/token";
  EXPECT_THAT(failure_of(obtain(settings)).reason_line, HasSubstr("cannot reach"));
}

TEST_F(TokenEndpointTest, MissingSettings) {
  OAuthSettings settings{.provider = OAuthProvider::custom, .client_id = "c"};
  EXPECT_EQ(failure_of(obtain(settings)).reason_line, "OAuth 2.0: OAUTH2_TOKEN_URL is not set");
  // Resetting to only a token URL leaves the client id empty.
  settings = {.token_url = "https://127.0.0.1:1/token"};
  EXPECT_EQ(failure_of(obtain(settings)).reason_line, "OAuth 2.0: OAUTH2_CLIENT_ID is not set");
}

// Only the first line of output counts, without its line ending; a nonzero status fails even when
// a token was printed, an empty first line counts as no token, and a kill by signal names the
// signal.
TEST_F(TokenEndpointTest, CommandGrant) {
  struct Case {
    const char* command;
    std::string token_or_failure;
  } cases[] = {
      {"printf 'tok-1\\nsecond line\\n'", "tok-1"},
      {"printf 'tok-2\\r\\n'", "tok-2"},
      {"printf tok-3", "tok-3"},
      {"echo tok-4; exit 3", "failure: OAuth 2.0: the token command ended with status 3"},
      {"true", "failure: OAuth 2.0: the token command printed no token"},
      {"echo; echo tok", "failure: OAuth 2.0: the token command printed no token"},
      {"kill -TERM $$", "failure: OAuth 2.0: the token command was ended by signal 15"},
      {"", "failure: OAuth 2.0: OAUTH2_TOKEN_COMMAND is not set"},
  };
  for (const Case& c : cases) {
    OAuthSettings settings{.grant = OAuthGrant::command, .token_command = c.command};
    EXPECT_EQ(token_of(obtain(settings)), c.token_or_failure) << c.command;
  }
  // The command grant leaves no token file behind.
  EXPECT_FALSE(load_tokens(token_file));
}

}  // namespace
