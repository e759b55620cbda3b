/*
 * Builds base64url text on the standard base64 encoder, both for PKCE challenges of a SHA-256
 * digest and for random strings made from kernel bytes, which are wiped once encoded.
 */
#include "oauth/pkce.h"

#include "encoding/base64.h"
#include "encoding/sha256.h"
#include "platform/random.h"
#include "settings/password.h"

std::string base64url_encode(std::string_view bytes) {
  std::string text = base64_encode(bytes);
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return text;
}

std::string pkce_challenge(std::string_view verifier) {
  Sha256Digest digest = sha256(verifier);
  return base64url_encode(
      std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::optional<std::string> random_url_text(std::size_t n) {
  std::optional<std::string> bytes = random_bytes(n);
  if (!bytes) return std::nullopt;
  std::string text = base64url_encode(*bytes);
  wipe_secret(*bytes);
  return text;
}
