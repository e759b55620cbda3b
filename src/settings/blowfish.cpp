/*
 * Implements Blowfish on a BlowfishState. blowfish_key_schedule must fill P and S before any other
 * call. The half functions then run 16 Feistel rounds through feistel, and the block functions
 * turn 8 bytes into two little-endian halves around them.
 */
#include "settings/blowfish.h"

#include <cstring>
#include <utility>

namespace {

std::uint32_t feistel(const BlowfishState& state, std::uint32_t x) {
  // The four S-box lookups use the bytes of x from most significant down, combined by add, xor and
  // add, each wrapping modulo 2^32.
  return ((state.s[0][x >> 24] + state.s[1][(x >> 16) & 0xFF]) ^ state.s[2][(x >> 8) & 0xFF]) +
         state.s[3][x & 0xFF];
}

std::uint32_t load_half(const unsigned char* bytes) {
  // For example, bytes 01 02 03 04 load as 0x04030201.
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void store_half(std::uint32_t value, unsigned char* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

void blowfish_encrypt_halves(const BlowfishState& state, std::uint32_t& left,
                             std::uint32_t& right) {
  std::uint32_t l = left, r = right;
  for (int i = 0; i < 16; ++i) {
    l ^= state.p[i];
    r ^= feistel(state, l);
    std::swap(l, r);
  }
  // The swap undoes the last round's swap, then P[16] and P[17] whiten the halves.
  std::swap(l, r);
  r ^= state.p[16];
  l ^= state.p[17];
  left = l, right = r;
}

void blowfish_decrypt_halves(const BlowfishState& state, std::uint32_t& left,
                             std::uint32_t& right) {
  std::uint32_t l = left, r = right;
  // Uses the same rounds with P in reverse, 17 down to 2, then 1 and 0, which inverts
  // blowfish_encrypt_halves.
  for (int i = 17; i > 1; --i) {
    l ^= state.p[i];
    r ^= feistel(state, l);
    std::swap(l, r);
  }
  std::swap(l, r);
  r ^= state.p[1];
  l ^= state.p[0];
  left = l, right = r;
}

void blowfish_key_schedule(BlowfishState& state, const unsigned char* key, std::size_t length) {
  std::memcpy(state.p, blowfish_initial_p, sizeof state.p);
  std::memcpy(state.s, blowfish_initial_s, sizeof state.s);
  std::size_t position = 0;
  // Key bytes cycle modulo `length`, which must be at least 1: a 3-byte key abc gives words abca,
  // bcab, and so on; 18 words read at most 72 bytes.
  for (std::uint32_t& word : state.p) {
    std::uint32_t data = 0;
    for (int k = 0; k < 4; ++k) {
      data = data << 8 | key[position];
      position = (position + 1) % length;
    }
    word ^= data;
  }
  // The halves chain from zero through 9 encryptions for P and 512 for S, and each encryption
  // already uses the entries rewritten before it.
  std::uint32_t l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    blowfish_encrypt_halves(state, l, r);
    state.p[i] = l, state.p[i + 1] = r;
  }
  for (auto& box : state.s) {
    for (int i = 0; i < 256; i += 2) {
      blowfish_encrypt_halves(state, l, r);
      box[i] = l, box[i + 1] = r;
    }
  }
}

void blowfish_encrypt_block(const BlowfishState& state, unsigned char block[8]) {
  std::uint32_t l = load_half(block), r = load_half(block + 4);
  blowfish_encrypt_halves(state, l, r);
  store_half(l, block), store_half(r, block + 4);
}

void blowfish_decrypt_block(const BlowfishState& state, unsigned char block[8]) {
  std::uint32_t l = load_half(block), r = load_half(block + 4);
  blowfish_decrypt_halves(state, l, r);
  store_half(l, block), store_half(r, block + 4);
}
