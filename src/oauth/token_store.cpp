/*
 * Writes and reads the token file as a header line plus key=value lines. token_file_text writes
 * the descriptive fields as they are and each token through protect_token. parse_token_file_text
 * reads the lines back, with assign_field undoing the protection through reveal_token. save_tokens
 * and load_tokens only add the file access around these two.
 */
#include "oauth/token_store.h"

#include <cstdlib>
#include <string_view>

#include "platform/files.h"
#include "settings/password.h"

namespace {

// password_decrypt takes at most 1024 bytes at a time, and tokens run to several kilobytes: each
// token is stored as pieces of this many bytes, their stored forms joined by ".".
constexpr std::size_t piece_size = 512;

constexpr char header_line[] =
    "# OAuth 2.0 tokens of orvel; the tokens are stored in the protected form of the passwords.\n";

std::string protect_token(std::string_view token) {
  std::string stored;
  // A 1300-byte token becomes three pieces of 512, 512 and 276 bytes joined by two dots; an empty
  // token is stored as empty text.
  for (std::size_t offset = 0; offset < token.size(); offset += piece_size) {
    if (offset > 0) stored += '.';
    stored += password_encrypt(token.substr(offset, piece_size));
  }
  return stored;
}

std::string reveal_token(std::string_view stored) {
  std::string token;
  // Reserved whole, so that growing never leaves a copy behind in freed memory.
  token.reserve(stored.size() / 2 + 8);
  while (!stored.empty()) {
    // Every "." ends a piece, so this reads back only stored forms whose pieces hold no dot.
    std::size_t dot = stored.find('.');
    token += password_decrypt(stored.substr(0, dot)).text();
    stored = dot == std::string_view::npos ? std::string_view() : stored.substr(dot + 1);
  }
  return token;
}

void assign_field(StoredTokens& tokens, std::string_view key, std::string_view value) {
  // Unknown keys are ignored, and a key that comes twice keeps its later value.
  if (key == "token_url") {
    tokens.token_url = value;
  } else if (key == "client_id") {
    tokens.client_id = value;
  } else if (key == "user") {
    tokens.user = value;
  } else if (key == "scope") {
    tokens.scope = value;
  } else if (key == "refresh_token") {
    tokens.refresh_token = reveal_token(value);
  } else if (key == "access_token") {
    tokens.access_token = reveal_token(value);
  } else if (key == "expires_at") {
    // strtoll gives 0 for text that is not a number.
    tokens.expires_at = std::strtoll(std::string(value).c_str(), nullptr, 10);
  }
}

// A value that holds a line break would break the file's lines; such a value is not kept.
std::string one_line(const std::string& value) {
  return value.find_first_of("\r\n") == std::string::npos ? value : std::string();
}

}  // namespace

StoredTokens::~StoredTokens() {
  wipe_secret(refresh_token);
  wipe_secret(access_token);
}

std::string token_file_path(const std::string& settings_path) {
  // "a.conf" gives "a.conf.token".
  return settings_path + ".token";
}

std::string token_file_text(const StoredTokens& tokens) {
  std::string text = header_line;
  text += "token_url=" + one_line(tokens.token_url) + "\n";
  text += "client_id=" + one_line(tokens.client_id) + "\n";
  text += "user=" + one_line(tokens.user) + "\n";
  text += "scope=" + one_line(tokens.scope) + "\n";
  text += "refresh_token=" + protect_token(tokens.refresh_token) + "\n";
  text += "access_token=" + protect_token(tokens.access_token) + "\n";
  text += "expires_at=" + std::to_string(tokens.expires_at) + "\n";
  return text;
}

StoredTokens parse_token_file_text(const std::string& text) {
  StoredTokens tokens;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // A CR LF line end reads as LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t equals = line.find('=');
    // The split is at the first "=", so a value may itself hold "=".
    if (line.starts_with('#') || equals == std::string_view::npos) continue;
    assign_field(tokens, line.substr(0, equals), line.substr(equals + 1));
  }
  return tokens;
}

std::optional<StoredTokens> load_tokens(const std::string& path) {
  std::optional<std::string> text = read_whole_file(path);
  if (!text) return std::nullopt;
  // A readable file that holds none of the keys gives a record of empty fields with expires_at 0,
  // not none.
  return parse_token_file_text(*text);
}

bool save_tokens(const std::string& path, const StoredTokens& tokens) {
  return replace_file_atomically(path, token_file_text(tokens), 0600);
}
