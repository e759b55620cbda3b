/*
 * Computes SHA-256 incrementally. sha256_init loads the starting state, and sha256_update keeps a
 * partial block in the context's buffer, compressing each full 64-byte block with transform.
 * sha256_final feeds the padding through sha256_update so that the total becomes a whole number of
 * blocks, then reads the state out big-endian. The context's length field alone decides how full
 * the buffer is and what padding follows. Calls must run init, any number of updates, then final;
 * after final the context is zeroed and needs init again.
 */
#include "encoding/sha256.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t block_size = 64;

// The first 32 bits of the fractional parts of the cube roots of the first 64 primes.
constexpr std::uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// The first 32 bits of the fractional parts of the square roots of the first 8 primes.
constexpr std::uint32_t initial_state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

std::uint32_t rotate_right(std::uint32_t value, int count) {
  return value >> count | value << (32 - count);
}

// Expands the 16 big-endian words of the block into a 64-word schedule, runs 64 rounds on a
// working copy of the state, then adds the copy back into the state, with all sums wrapping mod
// 2^32.
void transform(std::uint32_t state[8], const unsigned char block[block_size]) {
  std::uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    const unsigned char* p = block + 4 * i;
    w[i] = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
  }
  for (int i = 16; i < 64; ++i) {
    std::uint32_t s0 = rotate_right(w[i - 15], 7) ^ rotate_right(w[i - 15], 18) ^ w[i - 15] >> 3;
    std::uint32_t s1 = rotate_right(w[i - 2], 17) ^ rotate_right(w[i - 2], 19) ^ w[i - 2] >> 10;
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t v[8];
  std::memcpy(v, state, sizeof v);
  for (int i = 0; i < 64; ++i) {
    // a and e are references into v, so every use of them must come before the memmove below;
    // after it they name the shifted values.
    std::uint32_t& a = v[0];
    std::uint32_t& e = v[4];
    std::uint32_t s1 = rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25);
    std::uint32_t choice = (e & v[5]) ^ (~e & v[6]);
    std::uint32_t t1 = v[7] + s1 + choice + round_constants[i] + w[i];
    std::uint32_t s0 = rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22);
    std::uint32_t majority = (a & v[1]) ^ (a & v[2]) ^ (v[1] & v[2]);
    std::uint32_t t2 = s0 + majority;
    // Shifts v[0..6] into v[1..7] in one step, so the old d lands in v[4] and gets t1 added, and
    // v[0] becomes the new a.
    std::memmove(v + 1, v, 7 * sizeof v[0]);
    v[4] += t1;
    v[0] = t1 + t2;
  }
  for (int i = 0; i < 8; ++i) state[i] += v[i];
}

}  // namespace

void sha256_init(Sha256Context& context) {
  std::memcpy(context.state, initial_state, sizeof context.state);
  context.length = 0;
}

void sha256_update(Sha256Context& context, const unsigned char* bytes, std::size_t n) {
  // Bytes already waiting in the buffer; for example, a length of 70 leaves 6.
  std::size_t used = context.length % block_size;
  context.length += n;
  if (used > 0) {
    std::size_t take = std::min(n, block_size - used);
    std::memcpy(context.buffer + used, bytes, take);
    bytes += take;
    n -= take;
    // The buffer is still short of a block: for example, with 6 used and 10 new bytes it holds 16,
    // so nothing is compressed yet.
    if (used + take < block_size) return;
    transform(context.state, context.buffer);
  }
  // Whole blocks are compressed straight from the caller's bytes, without copying them into the
  // buffer.
  for (; n >= block_size; bytes += block_size, n -= block_size) transform(context.state, bytes);
  // The remainder always starts at buffer[0], because any earlier partial block was completed and
  // consumed above.
  std::memcpy(context.buffer, bytes, n);
}

Sha256Digest sha256_final(Sha256Context& context) {
  // Taken before the padding is fed, because sha256_update adds the padding's bytes to length.
  std::uint64_t bit_length = context.length * 8;
  // 0x80, zeros up to 56 bytes into a block, then the 64-bit big-endian bit count.
  unsigned char padding[block_size + 8] = {0x80};
  std::size_t used = context.length % block_size;
  // With 10 bytes used, pad is 46, so 10 + 46 + 8 fill one block. With 60 used, pad is 60, so 60 +
  // 68 fill two blocks. The largest pad, 64 at 56 used, plus 8 is exactly the array's 72 bytes.
  std::size_t pad = used < 56 ? 56 - used : block_size + 56 - used;
  for (int i = 0; i < 8; ++i)
    padding[pad + i] = static_cast<unsigned char>(bit_length >> (56 - 8 * i));
  // Afterwards length is a multiple of 64 and every block, padding included, has been compressed.
  sha256_update(context, padding, pad + 8);
  Sha256Digest digest;
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j) {
      digest[4 * i + j] = static_cast<unsigned char>(context.state[i] >> (24 - 8 * j));
    }
  }
  std::memset(&context, 0, sizeof context);
  return digest;
}

// The string's char bytes are read as unsigned char, so every byte value 0-255 is hashed as it is.
Sha256Digest sha256(std::string_view bytes) {
  Sha256Context context;
  sha256_init(context);
  sha256_update(context, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return sha256_final(context);
}
