// The console setup menu's OAuth 2.0 items: the two mechanisms of item 8 and the sign-in of item
// 18, driven at a pseudo-terminal against the fake token endpoint.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "oauth/token_store.h"
#include "support/fake_pop3.h"
#include "support/fake_token_endpoint.h"
#include "support/orvel_process.h"
#include "support/pty_session.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"

namespace {

// Every menu ends with this prompt, so reads wait for it before answering.
const std::string menu_prompt = "番号を入力し、[Enter]キーを押して下さい。:";

// Starts orvel in `dir` on a pseudo-terminal with the environment entries of trust_test_ca_env and
// key_prefix_environment added; C.UTF-8 and NO_COLOR keep the expected text in UTF-8 and free of
// colour codes.
std::unique_ptr<PtySession> menu_in(const TempDir& dir) {
  OrvelInvocation invocation;
  invocation.cwd = dir.path();
  invocation.env = {{"LC_ALL", "C.UTF-8"}, {"NO_COLOR", "1"}};
  for (auto& entry : trust_test_ca_env()) invocation.env.push_back(entry);
  for (auto& entry : key_prefix_environment()) invocation.env.push_back(entry);
  return std::make_unique<PtySession>(invocation);
}

TEST(ConsoleOAuthMenu, ItemEightTakesTheTwoOAuthMechanisms) {
  const struct {
    const char* choice;
    const char* row;
  } cases[] = {
      {"4", "( 8) - SMTP認証              [使う/AUTH XOAUTH2を利用(OAuth 2.0)]\n"},
      {"5", "( 8) - SMTP認証              [使う/AUTH OAUTHBEARERを利用(OAuth 2.0)]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    TempDir dir;
    std::string ini = dir.write_file("orvel.ini", "");
    auto terminal = menu_in(dir);
    terminal->answer(menu_prompt, "2");
    // Until item 8 picks an OAuth mechanism the settings menu has no item 18.
    EXPECT_EQ(terminal->read_until(menu_prompt).find("(18)"), std::string::npos);
    terminal->type("8\n");
    terminal->answer("SMTP認証を使用する？[Y/N]:", "y");
    // The question names only 1 to 3 as choices, yet 4 and 5 are accepted; each gives its own item
    // 8 row plus the OAuth 2.0 section with item 18.
    EXPECT_EQ(terminal->read_until("?[1-3]:"),
              "y\n(OAuth 2.0 4:AUTH XOAUTH2 5:AUTH OAUTHBEARER)\n"
              "1:AUTH CRAM-MD5(標準) 2:AUTH PLAIN 3:AUTH-LOGIN ?[1-3]:");
    terminal->type(std::string(c.choice) + "\n");
    std::string menu = terminal->read_until(menu_prompt);
    EXPECT_NE(menu.find(c.row), std::string::npos) << menu;
    EXPECT_NE(menu.find("▽-<OAuth 2.0> ---------------------------------------\n"
                        "(18) - OAuth 2.0 サインイン\n"
                        "------------------------------------------------------\n"),
              std::string::npos)
        << menu;
    // Item 20 saves and exits; the saved SMTP_AUTH holds the number chosen, 4 or 5.
    terminal->type("20\n");
    terminal->answer("よろしいですか？[Y/N]:", "y");
    EXPECT_EQ(terminal->wait_for_exit(), 0);
    EXPECT_NE(read_file(ini).find(std::string("SMTP_AUTH=") + c.choice + "\n"), std::string::npos);
    // The [OAUTH2] keys are only read: a save does not add them.
    EXPECT_EQ(read_file(ini).find("OAUTH2"), std::string::npos);
  }
}

TEST(ConsoleOAuthMenu, SignInShowsTheCodeAndStoresTheTokens) {
  // The fake endpoint answers three requests in order: the device authorization, one pending poll,
  // then the tokens; an interval of 1 keeps the polling short.
  FakeTokenEndpoint endpoint({
      {200, R"({"device_code":"dev-1","user_code":"WDJB-MJHT","verification_uri":)"
            R"("https://example.com/device","expires_in":900,"interval":1})"},
      {400, R"({"error":"authorization_pending"})"},
      {200, token_json("access-1", 3600, "refresh-1")},
  });
  TempDir dir;
  std::string ini = dir.write_file(
      "orvel.ini",
      "[SMTP]\nSMTP_AUTH=4\nSMTP_USER=taro@example.com\n[OAUTH2]\n"
      "OAUTH2_PROVIDER=custom\nOAUTH2_CLIENT_ID=orvel-app\nOAUTH2_SCOPE=smtp\n"
      "OAUTH2_TOKEN_URL=" +
          endpoint.url("/token") + "\nOAUTH2_DEVICE_URL=" + endpoint.url("/device") + "\n");
  auto terminal = menu_in(dir);
  terminal->answer(menu_prompt, "2");
  terminal->read_until(menu_prompt);
  terminal->type("18\n");
  // The longer wait allows for polling at the given interval before the tokens arrive.
  std::string shown = terminal->read_until("OAuth 2.0 サインインが終わりました。\n", 20000);
  EXPECT_NE(shown.find("https://example.com/device\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("WDJB-MJHT\n"), std::string::npos) << shown;
  // The refresh token must not appear on the terminal.
  EXPECT_EQ(shown.find("refresh-1"), std::string::npos);
  terminal->read_until(menu_prompt);
  terminal->end_input();
  EXPECT_EQ(terminal->wait_for_exit(), 0);

  // Exactly three requests are expected; the third, the poll that succeeds, must carry the device
  // code from the first answer.
  ASSERT_EQ(endpoint.requests().size(), 3u);
  EXPECT_EQ(endpoint.requests()[2].form.at("device_code"), "dev-1");
  // The tokens are read back from the file token_file_path derives from the settings path, and
  // carry the SMTP_USER account.
  std::optional<StoredTokens> stored = load_tokens(token_file_path(ini));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->refresh_token, "refresh-1");
  EXPECT_EQ(stored->user, "taro@example.com");
}

}  // namespace
