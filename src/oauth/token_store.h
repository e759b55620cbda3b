// The token file beside the settings file: the refresh token of the last sign-in and the last
// access token with its expiry. Each token is kept in the protected form of the stored passwords,
// since a refresh token is a long-lived secret; the file itself is mode 0600 and replaced whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct StoredTokens {
  // What the tokens were obtained for; a token is used only for the same endpoint, client and user.
  std::string token_url;
  std::string client_id;
  std::string user;
  std::string scope;  // of the access token
  // Plain text in memory; wiped when the object goes.
  std::string refresh_token;
  std::string access_token;
  std::int64_t expires_at = 0;  // of the access token, epoch seconds

  StoredTokens() = default;
  StoredTokens(const StoredTokens&) = default;
  StoredTokens& operator=(const StoredTokens&) = default;
  ~StoredTokens();
};

// The settings file's path with ".token" appended.
std::string token_file_path(const std::string& settings_path);

// The tokens of the file; none when it is missing or cannot be read. Lines it does not know are
// passed over.
std::optional<StoredTokens> load_tokens(const std::string& path);

// Writes the file whole (mode 0600, atomic replace); false when that fails.
bool save_tokens(const std::string& path, const StoredTokens& tokens);

// The file's text and its reading, without the file: the tokens in stored form.
std::string token_file_text(const StoredTokens& tokens);
StoredTokens parse_token_file_text(const std::string& text);
