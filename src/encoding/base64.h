// Base64 (RFC 2045, standard alphabet, "=" padding).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Without line breaks. The reported length (4 * ceil(n / 3)) is stored when `length` is not null,
// also on failure. Returns -2 and writes nothing when capacity < length; a zero byte follows the
// text when length < capacity. Returns 0.
int base64_encode(const unsigned char* data, std::size_t n, char* output, std::size_t capacity,
                  std::size_t* length);

// As base64_encode with CR LF after every 76 characters and after a final partial group; the
// reported length and the capacity check count neither the CR LF pairs nor the zero byte. Callers
// give room for 4 * ceil(n / 3) characters, 2 bytes per line break and one for the zero byte.
int base64_encode_lines(const unsigned char* data, std::size_t n, char* output,
                        std::size_t capacity, std::size_t* length);

// Decodes groups of four; a leading "+ " is skipped; anything but the alphabet (and "=" in the last
// two places of a group) returns -1. Writes a zero byte after the decoded bytes. Returns 0.
int base64_decode(const char* text, std::size_t n, unsigned char* output, std::size_t* decoded);

// Conveniences over the routines above.
std::string base64_encode(std::string_view data);
std::string base64_encode_lines(std::string_view data);
