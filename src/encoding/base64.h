// Base64 (RFC 2045, standard alphabet, "=" padding).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Characters for n bytes without line breaks: 4 * ceil(n / 3).
std::size_t base64_encoded_length(std::size_t n);

// Bytes that base64_encode_lines writes for n bytes, CR LF pairs included, zero byte excluded.
std::size_t base64_lines_size(std::size_t n);

// Without line breaks. The reported length (4 * ceil(n / 3)) is stored when `length` is not null,
// also on failure. Returns -2 and writes nothing when capacity < length; a zero byte follows the
// text when length < capacity. Returns 0.
int base64_encode(const unsigned char* data, std::size_t n, char* output, std::size_t capacity,
                  std::size_t* length);

// As base64_encode with CR LF after every 76 characters and after a final partial group. The
// reported length counts neither the CR LF pairs nor the zero byte, but the capacity check counts
// everything written: returns -2 and writes nothing when capacity < base64_lines_size(n); a zero
// byte follows the text when the capacity has room for it. Returns 0.
int base64_encode_lines(const unsigned char* data, std::size_t n, char* output,
                        std::size_t capacity, std::size_t* length);

// One full line is 57 bytes of input and 76 characters plus CR LF of output.
inline constexpr std::size_t base64_line_input = 57;
inline constexpr std::size_t base64_line_output = 78;

// Encodes line_count * 57 bytes into line_count lines of 76 characters, each ended by CR LF
// (line_count * 78 bytes, no zero byte). For callers that stream large data in whole lines and
// add the last, shorter line themselves.
void base64_encode_line_block(const unsigned char* data, std::size_t line_count, char* output);

// Decodes groups of four; a leading "+ " is skipped; anything but the alphabet (and "=" in the last
// two places of a group) returns -1, as does a group that would reach past the n characters.
// Characters after the last complete group are ignored. The output needs room for
// 3 * (n / 4) + 1 bytes; a zero byte follows the decoded bytes. Returns 0 and stores the decoded
// length when `decoded` is not null; on -1 the output holds the groups decoded before the bad one
// and no length is stored. A null output returns -1.
int base64_decode(const char* text, std::size_t n, unsigned char* output, std::size_t* decoded);

// Conveniences over the routines above.
std::string base64_encode(std::string_view data);
std::string base64_encode_lines(std::string_view data);
// The decoded bytes, or no result where base64_decode returns -1.
std::optional<std::string> base64_decode(std::string_view text);
