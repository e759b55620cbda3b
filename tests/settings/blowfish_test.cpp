/*
 * Checks the Blowfish routines from settings/blowfish.h against fixed key, plaintext and
 * ciphertext triples, and pins down their byte order. The vectors are written as big-endian hex,
 * but blowfish_encrypt_block reads each 4-byte half least significant byte first. So the first
 * test reverses each half before and after every block call. The second test compares block
 * encryption with blowfish_encrypt_halves, which shows that byte order directly. Each test runs
 * blowfish_key_schedule on its BlowfishState before any block call.
 */
#include "settings/blowfish.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Writes upper-case hex with two digits per byte, so results compare directly with the vector
// strings.
std::string hex(const unsigned char* bytes, std::size_t n) {
  std::string text;
  char pair[3];
  for (std::size_t i = 0; i < n; ++i)
    std::snprintf(pair, sizeof pair, "%02X", bytes[i]), text += pair;
  return text;
}

// Reads exactly 8 bytes from 16 hex digits; every key and block used here is 8 bytes long.
void from_hex(const char* text, unsigned char* bytes) {
  for (int i = 0; i < 8; ++i) std::sscanf(text + 2 * i, "%2hhx", &bytes[i]);
}

// Reverses the bytes within each 4-byte half, turning big-endian halves into
// least-significant-first ones; a second call restores the block.
void reverse_halves(unsigned char* block) {
  std::swap(block[0], block[3]), std::swap(block[1], block[2]);
  std::swap(block[4], block[7]), std::swap(block[5], block[6]);
}

struct Vector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// Published Blowfish test vectors (big-endian halves).
const Vector published[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
};

}  // namespace

TEST(Blowfish, PublishedVectorsThroughTheLittleEndianHalves) {
  for (const Vector& v : published) {
    unsigned char key[8], block[8];
    from_hex(v.key, key);
    from_hex(v.plain, block);
    BlowfishState state;
    blowfish_key_schedule(state, key, sizeof key);

    reverse_halves(block);
    blowfish_encrypt_block(state, block);
    reverse_halves(block);
    EXPECT_EQ(hex(block, 8), v.cipher) << "key " << v.key;

    reverse_halves(block);
    blowfish_decrypt_block(state, block);
    reverse_halves(block);
    EXPECT_EQ(hex(block, 8), v.plain) << "key " << v.key;
  }
}

TEST(Blowfish, BlockBytesAreLeastSignificantFirstWithinEachHalf) {
  unsigned char key[8] = {};
  BlowfishState state;
  blowfish_key_schedule(state, key, sizeof key);
  unsigned char block[8] = {1, 0, 0, 0, 2, 0, 0, 0};
  std::uint32_t left = 1, right = 2;
  blowfish_encrypt_halves(state, left, right);
  blowfish_encrypt_block(state, block);
  EXPECT_EQ(block[0] | block[1] << 8 | block[2] << 16 | static_cast<std::uint32_t>(block[3]) << 24,
            left);
  EXPECT_EQ(block[4] | block[5] << 8 | block[6] << 16 | static_cast<std::uint32_t>(block[7]) << 24,
            right);
}
