// The browser sign-in (authorization code, PKCE, loopback redirect): the test plays the browser,
// either by calling the redirect address or by pasting it.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <thread>

#include "oauth/pkce.h"
#include "oauth/sign_in.h"
#include "oauth/token_store.h"
#include "oauth/url_text.h"
#include "oauth_test_support.h"
#include "settings/password.h"
#include "support/fake_token_endpoint.h"
#include "support/temp_dir.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;
using Parameters = std::map<std::string, std::string>;

// This user is sent as login_hint and is the account the tokens are stored for.
const std::string user = "taro@example.com";

Parameters parameters_of(const std::string& address) {
  // An address whose query does not parse gives an empty map, so operator[] lookups then yield
  // empty strings.
  return query_parameters(query_of_address(address)).value_or(Parameters{});
}

// Sends one GET for the target to the port and returns the whole answer.
std::string browser_get(int port, const std::string& target) {
  int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ::send(socket, request.data(), request.size(), MSG_NOSIGNAL);
    char block[4096];
    // Reads until the listener closes, so the answer holds everything sent back for this one
    // request; if connect failed, it stays empty.
    for (ssize_t n; (n = ::recv(socket, block, sizeof block, 0)) > 0;) answer.append(block, n);
  }
  ::close(socket);
  return answer;
}

int port_of(const std::string& redirect_uri) {
  return std::stoi(redirect_uri.substr(redirect_uri.rfind(':') + 1));
}

class BrowserSignInTest : public testing::Test {
 protected:
  OAuthSettings settings_for(const FakeTokenEndpoint& endpoint) const {
    // The stored client_secret is encrypted with password_encrypt, yet the token request must
    // carry "not-so-secret". auth_url already has a query, so the sign-in's parameters follow an
    // '&'.
    return {.provider = OAuthProvider::google,
            .client_id = "desktop-1.apps.example",
            .client_secret = password_encrypt("not-so-secret"),
            .token_url = endpoint.url("/token"),
            .auth_url = "https://accounts.example/o/oauth2/v2/auth?hd=example.com"};
  }
  std::optional<OAuthFailure> run(const FakeTokenEndpoint& endpoint) {
    std::optional<OAuthFailure> failure =
        sign_in(settings_for(endpoint), token_file, user, ui, time.clock());
    // Joining after sign_in returns puts all the browser's answers in place before they are
    // checked, and a joinable std::thread is never destroyed.
    if (browser.joinable()) browser.join();
    return failure;
  }

  TrustTestCaInProcess trust;
  TempDir dir;
  std::string token_file = dir.path() + "/orvel.ini.token";
  FakeClock time;
  RecordingUi ui;
  std::thread browser;
  std::vector<std::string> browser_answers;
};

TEST_F(BrowserSignInTest, RedirectToTheLoopbackListener) {
  FakeTokenEndpoint endpoint({{200, token_json("at-1", 3599, "rt-1")}});
  // on_address is where the port and state first become known, so the browser thread starts here.
  // An unrelated path and a forged state each get 404; only the real state gets 200 and ends the
  // wait.
  ui.on_address = [this](const std::string& address) {
    Parameters sent = parameters_of(address);
    int port = port_of(sent["redirect_uri"]);
    browser = std::thread([this, port, state = sent["state"]] {
      browser_answers.push_back(browser_get(port, "/favicon.ico"));
      browser_answers.push_back(browser_get(port, "/?state=forged&code=evil"));
      browser_answers.push_back(
          browser_get(port, "/?state=" + state + "&code=4%2F0Ab-code&scope=x"));
    });
  };
  std::optional<OAuthFailure> failure = run(endpoint);
  ASSERT_FALSE(failure) << failure->reason_line;

  ASSERT_EQ(ui.addresses.size(), 1u);
  const std::string& address = ui.addresses[0];
  EXPECT_THAT(address, StartsWith("https://accounts.example/o/oauth2/v2/auth?hd=example.com&"));
  Parameters sent = parameters_of(address);
  // The redirect goes to the loopback address with a port chosen at run time; the state is 22
  // characters long.
  EXPECT_THAT(sent["redirect_uri"], testing::MatchesRegex("http://127\\.0\\.0\\.1:[0-9]+"));
  EXPECT_EQ(sent["response_type"], "code");
  EXPECT_EQ(sent["client_id"], "desktop-1.apps.example");
  EXPECT_EQ(sent["scope"], "https://mail.google.com/");
  EXPECT_EQ(sent["code_challenge_method"], "S256");
  EXPECT_EQ(sent["access_type"], "offline");
  EXPECT_EQ(sent["prompt"], "consent");
  EXPECT_EQ(sent["login_hint"], user);
  EXPECT_EQ(sent["state"].size(), 22u);

  ASSERT_EQ(browser_answers.size(), 3u);
  EXPECT_THAT(browser_answers[0], StartsWith("HTTP/1.1 404"));
  EXPECT_THAT(browser_answers[1], StartsWith("HTTP/1.1 404"));
  EXPECT_THAT(browser_answers[2], StartsWith("HTTP/1.1 200"));
  EXPECT_THAT(browser_answers[2], HasSubstr("sign-in is finished"));

  ASSERT_EQ(endpoint.requests().size(), 1u);
  Parameters form = endpoint.requests()[0].form;
  EXPECT_EQ(form["grant_type"], "authorization_code");
  // The code is sent to the token endpoint percent-decoded: "4%2F0Ab-code" becomes "4/0Ab-code".
  EXPECT_EQ(form["code"], "4/0Ab-code");
  EXPECT_EQ(form["redirect_uri"], sent["redirect_uri"]);
  EXPECT_EQ(form["client_id"], "desktop-1.apps.example");
  EXPECT_EQ(form["client_secret"], "not-so-secret");
  // The verifier sent now is the one whose challenge went to the browser.
  EXPECT_EQ(form["code_verifier"].size(), 43u);
  EXPECT_EQ(pkce_challenge(form["code_verifier"]), sent["code_challenge"]);

  // load_tokens reads back the file that sign_in wrote, holding the refresh token and the scope.
  std::optional<StoredTokens> stored = load_tokens(token_file);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->refresh_token, "rt-1");
  EXPECT_EQ(stored->scope, "https://mail.google.com/");
}

// On a machine without a browser the user pastes the address the browser ended at.
TEST_F(BrowserSignInTest, PastedRedirectAddress) {
  FakeTokenEndpoint endpoint({{200, token_json("at-1", 3599, "rt-1")}});
  ui.on_address = [this](const std::string& address) {
    // The pastes come in order. A non-address and a wrong state each draw a "not the answer"
    // message. The third, with blanks around it and an encoded scope, is accepted.
    Parameters sent = parameters_of(address);
    ui.pasted.push_back("not an address");
    ui.pasted.push_back(sent["redirect_uri"] + "/?state=wrong&code=evil");
    ui.pasted.push_back(" " + sent["redirect_uri"] + "/?state=" + sent["state"] +
                        "&code=pasted-code&scope=https%3A%2F%2Fmail.google.com%2F ");
  };
  std::optional<OAuthFailure> failure = run(endpoint);
  ASSERT_FALSE(failure) << failure->reason_line;
  EXPECT_EQ(std::count_if(ui.messages.begin(), ui.messages.end(),
                          [](const std::string& m) { return m.find("not the answer") != m.npos; }),
            2);
  ASSERT_EQ(endpoint.requests().size(), 1u);
  EXPECT_EQ(endpoint.requests()[0].form.at("code"), "pasted-code");
  EXPECT_EQ(load_tokens(token_file)->refresh_token, "rt-1");
}

TEST_F(BrowserSignInTest, DeniedConsent) {
  FakeTokenEndpoint endpoint({});
  ui.on_address = [this](const std::string& address) {
    Parameters sent = parameters_of(address);
    // An error parameter carrying the right state ends the sign-in with no token request and
    // nothing stored.
    ui.pasted.push_back(sent["redirect_uri"] + "/?error=access_denied&state=" + sent["state"]);
  };
  std::optional<OAuthFailure> failure = run(endpoint);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->reason_line, "OAuth 2.0: the authorization endpoint answered access_denied");
  EXPECT_TRUE(endpoint.requests().empty());
  EXPECT_FALSE(load_tokens(token_file));
}

TEST_F(BrowserSignInTest, CodeExchangeRefused) {
  // The token endpoint's 400 with invalid_grant puts the error and its description in the failure
  // line, and no tokens are stored.
  FakeTokenEndpoint endpoint({{400, error_json("invalid_grant", "Bad Request")}});
  ui.on_address = [this](const std::string& address) {
    Parameters sent = parameters_of(address);
    ui.pasted.push_back(sent["redirect_uri"] + "/?code=c&state=" + sent["state"]);
  };
  std::optional<OAuthFailure> failure = run(endpoint);
  ASSERT_TRUE(failure);
  EXPECT_THAT(failure->reason_line, HasSubstr("answered invalid_grant: Bad Request"));
  EXPECT_FALSE(load_tokens(token_file));
}

// Nothing comes back: the wait ends when the sign-in's time is up.
TEST_F(BrowserSignInTest, NoAnswerInTime) {
  FakeTokenEndpoint endpoint({});
  // Each wait moves the fake clock on by 60, so the deadline passes without any real waiting;
  // nothing is pasted or requested.
  ui.on_wait = [this] { time.now += 60; };
  std::optional<OAuthFailure> failure = run(endpoint);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->reason_line, "OAuth 2.0: no sign-in came back from the browser in time");
  EXPECT_EQ(ui.addresses.size(), 1u);
}

}  // namespace
