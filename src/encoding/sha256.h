// SHA-256 (FIPS 180-4), for the PKCE code challenge of OAuth 2.0 sign-in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr std::size_t sha256_digest_size = 32;
using Sha256Digest = std::array<unsigned char, sha256_digest_size>;

struct Sha256Context {
  std::uint32_t state[8];
  std::uint64_t length;  // bytes fed so far
  unsigned char buffer[64];
};

void sha256_init(Sha256Context& context);
void sha256_update(Sha256Context& context, const unsigned char* bytes, std::size_t n);
// Returns the digest and overwrites the whole context with zeros.
Sha256Digest sha256_final(Sha256Context& context);

// The digest of one byte string.
Sha256Digest sha256(std::string_view bytes);
