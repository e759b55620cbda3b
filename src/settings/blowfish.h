// The Blowfish block cipher (64-bit blocks, 16 rounds, tables from the digits of pi).
#pragma once

#include <cstddef>
#include <cstdint>

extern const std::uint32_t blowfish_initial_p[18];
extern const std::uint32_t blowfish_initial_s[4][256];

struct BlowfishState {
  std::uint32_t p[18];
  std::uint32_t s[4][256];
};

// The published key schedule; only the first 72 key bytes influence the tables. `length` >= 1.
void blowfish_key_schedule(BlowfishState& state, const unsigned char* key, std::size_t length);

void blowfish_encrypt_halves(const BlowfishState& state, std::uint32_t& left, std::uint32_t& right);
void blowfish_decrypt_halves(const BlowfishState& state, std::uint32_t& left, std::uint32_t& right);

// One 8-byte block in place. Each half is read and written least significant byte first: the
// reverse, within each half, of the byte order of the published test vectors. Stored passwords
// depend on this order.
void blowfish_encrypt_block(const BlowfishState& state, unsigned char block[8]);
void blowfish_decrypt_block(const BlowfishState& state, unsigned char block[8]);
