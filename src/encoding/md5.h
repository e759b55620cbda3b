// MD5 (RFC 1321), HMAC-MD5 (RFC 2104) and the APOP digest (RFC 1939).
#pragma once

#include <cstddef>
#include <cstdint>

struct Md5Context {
  std::uint32_t state[4];
  std::uint32_t count[2];  // bits fed so far, low word first
  unsigned char buffer[64];
};

void md5_init(Md5Context& context);
void md5_update(Md5Context& context, const unsigned char* bytes, std::size_t n);
// Writes the 16-byte digest and overwrites the whole context with zeros.
void md5_final(unsigned char digest[16], Md5Context& context);

void hmac_md5(const unsigned char* text, std::size_t text_length, const unsigned char* key,
              std::size_t key_length, unsigned char digest[16]);

// MD5 of the timestamp (brackets included) followed by the password, as 32 lower-case hexadecimal
// digits and a zero byte.
void apop_digest(const char* timestamp, const char* password, char output[33]);
