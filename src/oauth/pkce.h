// Proof Key for Code Exchange (RFC 7636) and the random texts of a browser sign-in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Base64 with the URL alphabet ("-" and "_") and no padding (RFC 7636 appendix A).
std::string base64url_encode(std::string_view bytes);

// The S256 challenge of a verifier: base64url(SHA-256(verifier)).
std::string pkce_challenge(std::string_view verifier);

// base64url of n random bytes from the kernel; none when it has none to give. 32 bytes make a
// 43-character code verifier.
std::optional<std::string> random_url_text(std::size_t n);
