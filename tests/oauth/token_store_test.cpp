#include "oauth/token_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/temp_dir.h"

namespace {

// A token of n bytes that looks like a real one and has no repeating 8-byte blocks.
std::string token_of(std::size_t n, char seed) {
  std::string token;
  for (std::size_t i = 0; i < n; ++i) {
    token +=
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._"[(i * 7 + seed) % 65];
  }
  return token;
}

StoredTokens sample(std::size_t refresh_size, std::size_t access_size) {
  StoredTokens tokens;
  tokens.token_url = "https://127.0.0.1:8443/token";
  tokens.client_id = "client-1";
  tokens.user = "taro@example.com";
  tokens.scope = "https://outlook.office.com/SMTP.Send offline_access";
  tokens.refresh_token = token_of(refresh_size, 3);
  tokens.access_token = token_of(access_size, 11);
  tokens.expires_at = 1700003600;
  return tokens;
}

TEST(TokenStore, FileNameFollowsTheSettingsFile) {
  EXPECT_EQ(token_file_path("/home/taro/.config/orvel/orvel.ini"),
            "/home/taro/.config/orvel/orvel.ini.token");
}

// Tokens of several kilobytes are stored in pieces; sizes on both sides of a piece's end.
TEST(TokenStore, RoundTripOfLongTokens) {
  TempDir dir;
  std::string path = dir.path() + "/orvel.ini.token";
  for (std::size_t size : {0u, 1u, 8u, 511u, 512u, 513u, 1024u, 1025u, 4096u}) {
    StoredTokens tokens = sample(size, 4096 - size);
    ASSERT_TRUE(save_tokens(path, tokens)) << size;
    std::optional<StoredTokens> loaded = load_tokens(path);
    ASSERT_TRUE(loaded) << size;
    EXPECT_EQ(loaded->refresh_token, tokens.refresh_token) << size;
    EXPECT_EQ(loaded->access_token, tokens.access_token) << size;
    EXPECT_EQ(loaded->expires_at, tokens.expires_at);
    EXPECT_EQ(loaded->token_url, tokens.token_url);
    EXPECT_EQ(loaded->client_id, tokens.client_id);
    EXPECT_EQ(loaded->user, tokens.user);
    EXPECT_EQ(loaded->scope, tokens.scope);
  }
}

TEST(TokenStore, FileIsPrivateAndHoldsNoTokenInClearText) {
  TempDir dir;
  std::string path = dir.path() + "/orvel.ini.token";
  StoredTokens tokens = sample(2000, 1500);
  ASSERT_TRUE(save_tokens(path, tokens));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::string text = read_file(path);
  // Not even a short stretch of either token shows.
  for (const std::string* token : {&tokens.refresh_token, &tokens.access_token}) {
    for (std::size_t offset = 0; offset + 12 <= token->size(); offset += 97) {
      EXPECT_EQ(text.find(token->substr(offset, 12)), std::string::npos) << offset;
    }
  }
  EXPECT_NE(text.find("user=taro@example.com\n"), std::string::npos);
  // Saving again replaces the file; it stays private.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  ASSERT_TRUE(save_tokens(path, sample(10, 10)));
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(dir.list(), "orvel.ini.token");
}

TEST(TokenStore, MissingFileAndUnknownLines) {
  TempDir dir;
  EXPECT_FALSE(load_tokens(dir.path() + "/none.token"));
  StoredTokens parsed = parse_token_file_text("# note\r\nuser=a@b\r\nfuture_key=1\nexpires_at=42");
  EXPECT_EQ(parsed.user, "a@b");
  EXPECT_EQ(parsed.expires_at, 42);
  EXPECT_EQ(parsed.refresh_token, "");
}

// A value with a line break would add a line of its own to the file.
TEST(TokenStore, LineBreakInAValueIsNotWritten) {
  StoredTokens tokens = sample(10, 10);
  tokens.user = "a@b\nrefresh_token=41";
  StoredTokens parsed = parse_token_file_text(token_file_text(tokens));
  EXPECT_EQ(parsed.user, "");
  EXPECT_EQ(parsed.refresh_token, tokens.refresh_token);
}

}  // namespace
