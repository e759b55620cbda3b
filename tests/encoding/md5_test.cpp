/*
 * Checks the MD5 digest, HMAC-MD5 and the APOP digest helper against known hex digests. The
 * helpers md5_hex and hmac_hex wrap the init, update and final calls or the single hmac_md5 call
 * and turn the 16-byte result into lowercase hex, so every test compares plain strings. The tests
 * cover one-shot hashing, updates split at block and padding edges, the wiping of the context by
 * md5_final, the 64-byte key edge of HMAC, and a challenge-response exchange that passes through
 * base64.
 */
#include "encoding/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "encoding/base64.h"

namespace {

// Reinterprets the view's characters as unsigned bytes without copying, so the pointer is valid
// only while the viewed text lives.
const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Each digest byte becomes two lowercase hex digits, so 16 bytes give 32 characters; pair holds
// two digits and the terminator, so snprintf never truncates.
std::string hex(const unsigned char digest[16]) {
  std::string text;
  char pair[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    text += pair;
  }
  return text;
}

// Keeps the order the context needs: init, then update with the whole text, then final.
std::string md5_hex(std::string_view text) {
  Md5Context context;
  md5_init(context);
  md5_update(context, bytes_of(text), text.size());
  unsigned char digest[16];
  md5_final(digest, context);
  return hex(digest);
}

std::string hmac_hex(std::string_view text, std::string_view key) {
  unsigned char digest[16];
  hmac_md5(bytes_of(text), text.size(), bytes_of(key), key.size(), digest);
  return hex(digest);
}

TEST(Md5, Rfc1321Suite) {
  struct Case {
    std::string_view text, digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) EXPECT_EQ(md5_hex(c.text), c.digest) << c.text;
}

TEST(Md5, PiecewiseUpdatesEqualOneShot) {
  std::string text;
  // The char conversion keeps only the low byte of i * 7 + i / 3, giving 1000 bytes that vary
  // across the whole 0-255 range.
  for (int i = 0; i < 1000; ++i) text += static_cast<char>(i * 7 + i / 3);
  std::string whole = md5_hex(text);
  // The sizes straddle the 64-byte block and the 56-byte padding edge; with pieces of 65, the last
  // update carries 1000 - 15 * 65 = 25 bytes.
  for (std::size_t piece : {1, 3, 55, 56, 63, 64, 65, 127, 200}) {
    Md5Context context;
    md5_init(context);
    for (std::size_t at = 0; at < text.size(); at += piece) {
      // min clips the final piece so no update reads past the end of the text.
      md5_update(context, bytes_of(text) + at, std::min(piece, text.size() - at));
    }
    unsigned char digest[16];
    md5_final(digest, context);
    EXPECT_EQ(hex(digest), whole) << "pieces of " << piece;
  }
}

TEST(Md5, FinalWipesTheContext) {
  Md5Context context;
  md5_init(context);
  md5_update(context, bytes_of("secret"), 6);
  unsigned char digest[16];
  md5_final(digest, context);
  // Views the context object as raw bytes; after md5_final every byte must be zero, so no trace of
  // the hashed text stays behind.
  const auto* raw = reinterpret_cast<const unsigned char*>(&context);
  for (std::size_t i = 0; i < sizeof context; ++i) ASSERT_EQ(raw[i], 0) << "byte " << i;
}

TEST(HmacMd5, Rfc2104AndRfc2202Cases) {
  struct Case {
    std::string key, text, digest;
  } cases[] = {
      {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
      {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
      {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
      {"\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16"
       "\x17\x18\x19",
       std::string(50, '\xcd'), "697eaf0aca3a3aea3a75164746ffaa79"},
      {std::string(16, '\x0c'), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
      {std::string(80, '\xaa'),
       "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "6f630fad67cda0ee1fb1f562db3aa53e"},
  };
  for (const Case& c : cases) EXPECT_EQ(hmac_hex(c.text, c.key), c.digest) << c.text;
}

// A key of 64 bytes is used as it stands, while one of 65 bytes is hashed first, so one extra byte
// of key gives a wholly different digest.
TEST(HmacMd5, KeyOfExactlyOneBlockIsNotHashedFirst) {
  EXPECT_EQ(hmac_hex("text", std::string(64, 'k')), "db24ea67182006970b94c91f1de303c5");
  EXPECT_EQ(hmac_hex("text", std::string(65, 'k')), "6f76317da2a4bc5061037a5ebb3f0ba0");
}

TEST(HmacMd5, Rfc2195CramMd5Exchange) {
  // Decodes the server challenge, HMACs it with the shared secret, then base64-encodes the user
  // name, a space and the hex digest as the reply.
  std::optional<std::string> challenge =
      base64_decode("PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+");
  ASSERT_TRUE(challenge);
  EXPECT_EQ(*challenge, "<1896.697170952@postoffice.reston.mci.net>");
  std::string digest = hmac_hex(*challenge, "tanstaaftanstaaf");
  EXPECT_EQ(digest, "b913a602c7eda7a495b4e6e7334d3890");
  EXPECT_EQ(base64_encode("tim " + digest), "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw");
}

TEST(ApopDigest, Rfc1939Example) {
  // 32 hex digits plus the terminator need 33 bytes; the sentinel at index 33 shows that
  // apop_digest writes nothing past the terminator.
  char output[34];
  output[33] = '#';
  apop_digest("<1896.697170952@dbc.mtview.ca.us>", "tanstaaf", output);
  EXPECT_STREQ(output, "c4c9334bac560ecc979e58001b3e22fb");
  EXPECT_EQ(output[33], '#');
}

}  // namespace
