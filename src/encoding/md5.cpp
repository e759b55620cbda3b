/*
 * Computes MD5 digests, HMAC-MD5 digests and APOP response digests. A context goes through
 * md5_init, then any number of md5_update calls, then md5_final, which pads, writes the digest and
 * zeroes the context. Updates keep partial 64-byte blocks in the context's buffer and hand whole
 * blocks to transform. HMAC and APOP build on a local helper that hashes two byte runs as one
 * message, and they wipe their intermediate buffers.
 */
#include "encoding/md5.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t block_size = 64;

// floor(|sin(i + 1)| * 2^32) for the 64 steps.
constexpr std::uint32_t sine_constants[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Rotation amounts, four per round, repeated over the round's sixteen steps.
constexpr int rotations[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Which message word each round takes at step i: start + stride * i, modulo 16.
constexpr int word_start[4] = {0, 1, 5, 0};
constexpr int word_stride[4] = {1, 5, 3, 7};

// The shift counts in the table run from 4 to 23, so neither shift here reaches 32 bits.
std::uint32_t rotate_left(std::uint32_t value, int count) {
  return value << count | value >> (32 - count);
}

std::uint32_t round_function(int round, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  switch (round) {
    case 0:
      return (b & c) | (~b & d);
    case 1:
      return (b & d) | (c & ~d);
    case 2:
      return b ^ c ^ d;
    default:
      return c ^ (b | ~d);
  }
}

void transform(std::uint32_t state[4], const unsigned char block[block_size]) {
  std::uint32_t words[16];
  for (int i = 0; i < 16; ++i) {
    const unsigned char* p = block + 4 * i;
    // Words are read little-endian, whatever the host's byte order.
    words[i] = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
               std::uint32_t{p[3]} << 24;
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int step = 0; step < 64; ++step) {
    int round = step / 16;
    int index = step % 16;
    // The message word for a step is (start + stride * index) % 16; for example, round 2 at index
    // 3 takes (5 + 3*3) % 16 = 14.
    std::uint32_t mixed = a + round_function(round, b, c, d) + sine_constants[step] +
                          words[(word_start[round] + word_stride[round] * index) % 16];
    // The registers move one place each step, and only b takes the new value, which is added to
    // the old b.
    a = d;
    d = c;
    c = b;
    b += rotate_left(mixed, rotations[round][index % 4]);
  }
  // Adding the block's result to the incoming state chains the blocks together.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

// Zeroing that the compiler may not drop as a dead store.
void wipe(void* bytes, std::size_t n) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(bytes);
  while (n-- > 0) *p++ = 0;
}

void put_le32(unsigned char* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Hashes first followed by second as one message. A null second with length 0 is fine, because
// md5_update returns before reading anything when n is 0.
void md5(const unsigned char* first, std::size_t first_length, const unsigned char* second,
         std::size_t second_length, unsigned char digest[16]) {
  Md5Context context;
  md5_init(context);
  md5_update(context, first, first_length);
  md5_update(context, second, second_length);
  md5_final(digest, context);
}

}  // namespace

void md5_init(Md5Context& context) {
  context.state[0] = 0x67452301;
  context.state[1] = 0xefcdab89;
  context.state[2] = 0x98badcfe;
  context.state[3] = 0x10325476;
  context.count[0] = 0;
  context.count[1] = 0;
}

void md5_update(Md5Context& context, const unsigned char* bytes, std::size_t n) {
  if (n == 0) return;
  // This counts the bytes already buffered, taken before the count grows; after 100 bytes count[0]
  // is 800, and 800/8 % 64 = 36.
  std::size_t buffered = context.count[0] / 8 % block_size;
  std::uint64_t bits = (std::uint64_t{context.count[1]} << 32 | context.count[0]) +
                       (static_cast<std::uint64_t>(n) << 3);
  context.count[0] = static_cast<std::uint32_t>(bits);
  context.count[1] = static_cast<std::uint32_t>(bits >> 32);
  if (buffered > 0) {
    std::size_t take = std::min(n, block_size - buffered);
    std::memcpy(context.buffer + buffered, bytes, take);
    bytes += take;
    n -= take;
    // A block that is still not full transforms nothing and keeps its bytes buffered.
    if (buffered + take < block_size) return;
    transform(context.state, context.buffer);
  }
  // Whole blocks are hashed straight from the caller's bytes, and a remainder under 64 bytes waits
  // in the buffer.
  for (; n >= block_size; n -= block_size, bytes += block_size) transform(context.state, bytes);
  if (n > 0) std::memcpy(context.buffer, bytes, n);
}

void md5_final(unsigned char digest[16], Md5Context& context) {
  unsigned char length_bytes[8];
  // The length is captured first, because the padding passes through md5_update and raises the
  // count.
  put_le32(length_bytes, context.count[0]);
  put_le32(length_bytes + 4, context.count[1]);
  std::size_t buffered = context.count[0] / 8 % block_size;
  // The padding brings the buffered bytes to 56 mod 64 so that the 8 length bytes end a block.
  // With 36 buffered it adds 20 bytes; with 60 buffered it adds 60 (giving 120, then 128). At
  // least the 0x80 byte always goes.
  std::size_t padding = buffered < 56 ? 56 - buffered : 120 - buffered;
  static constexpr unsigned char pad[block_size] = {0x80};
  md5_update(context, pad, padding);
  md5_update(context, length_bytes, sizeof length_bytes);
  for (int i = 0; i < 4; ++i) put_le32(digest + 4 * i, context.state[i]);
  wipe(&context, sizeof context);
}

void hmac_md5(const unsigned char* text, std::size_t text_length, const unsigned char* key,
              std::size_t key_length, unsigned char digest[16]) {
  unsigned char key_digest[16];
  // A key longer than a block is replaced by its 16-byte digest, and a shorter key is zero-filled
  // by the pads' initialisation.
  if (key_length > block_size) {
    md5(key, key_length, nullptr, 0, key_digest);
    key = key_digest;
    key_length = sizeof key_digest;
  }
  unsigned char inner_pad[block_size] = {};
  unsigned char outer_pad[block_size] = {};
  std::copy(key, key + key_length, inner_pad);
  std::copy(key, key + key_length, outer_pad);
  for (std::size_t i = 0; i < block_size; ++i) {
    inner_pad[i] ^= 0x36;
    outer_pad[i] ^= 0x5C;
  }
  unsigned char inner[16];
  // The inner hash covers the key pad followed by the text, and the outer hash covers the other
  // pad followed by the inner digest.
  md5(inner_pad, block_size, text, text_length, inner);
  md5(outer_pad, block_size, inner, sizeof inner, digest);
  // The pads and the key digest are the password in thin disguise.
  wipe(inner_pad, sizeof inner_pad);
  wipe(outer_pad, sizeof outer_pad);
  wipe(key_digest, sizeof key_digest);
  wipe(inner, sizeof inner);
}

void apop_digest(const char* timestamp, const char* password, char output[33]) {
  unsigned char digest[16];
  md5(reinterpret_cast<const unsigned char*>(timestamp), std::strlen(timestamp),
      reinterpret_cast<const unsigned char*>(password), std::strlen(password), digest);
  // With size 3, snprintf writes two digits and a zero byte, so the last call leaves output[32] as
  // the terminator.
  for (int i = 0; i < 16; ++i) std::snprintf(output + 2 * i, 3, "%02x", digest[i]);
  wipe(digest, sizeof digest);
}
