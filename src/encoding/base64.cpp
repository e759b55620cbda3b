#include "encoding/base64.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t groups_per_line = 19;

// Twelve input bits give two output characters at once: one lookup in place of two, which is
// what lets the bulk loop keep pace with memory.
struct PairTable {
  char pairs[4096][2];
};

constexpr PairTable make_pair_table() {
  PairTable table{};
  for (int bits = 0; bits < 4096; ++bits) {
    table.pairs[bits][0] = alphabet[bits >> 6];
    table.pairs[bits][1] = alphabet[bits & 63];
  }
  return table;
}

constexpr PairTable pair_table = make_pair_table();

constexpr std::array<std::int8_t, 256> make_decode_table() {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  for (int value = 0; value < 64; ++value)
    table[static_cast<unsigned char>(alphabet[value])] = value;
  return table;
}

constexpr std::array<std::int8_t, 256> decode_table = make_decode_table();

inline void put_pair(char* out, std::uint64_t bits) {
  std::memcpy(out, pair_table.pairs[bits & 0xFFF], 2);
}

// Big-endian read of eight bytes; compilers turn this pattern into one load and a byte swap.
inline std::uint64_t load_be64(const unsigned char* p) {
  return std::uint64_t{p[0]} << 56 | std::uint64_t{p[1]} << 48 | std::uint64_t{p[2]} << 40 |
         std::uint64_t{p[3]} << 32 | std::uint64_t{p[4]} << 24 | std::uint64_t{p[5]} << 16 |
         std::uint64_t{p[6]} << 8 | std::uint64_t{p[7]};
}

// Encodes `groups` full groups of three bytes; returns the end of the written characters. Reads
// no byte past the groups.
char* encode_groups(const unsigned char* in, std::size_t groups, char* out) {
  // Four groups per round from two overlapping 8-byte reads; the second read ends two bytes after
  // the fourth group, hence the fifth group that must still be there.
  while (groups >= 5) {
    std::uint64_t first = load_be64(in);
    std::uint64_t second = load_be64(in + 6);
    put_pair(out, first >> 52);
    put_pair(out + 2, first >> 40);
    put_pair(out + 4, first >> 28);
    put_pair(out + 6, first >> 16);
    put_pair(out + 8, second >> 52);
    put_pair(out + 10, second >> 40);
    put_pair(out + 12, second >> 28);
    put_pair(out + 14, second >> 16);
    in += 12;
    out += 16;
    groups -= 4;
  }
  if (groups >= 3) {
    std::uint64_t bits = load_be64(in);
    put_pair(out, bits >> 52);
    put_pair(out + 2, bits >> 40);
    put_pair(out + 4, bits >> 28);
    put_pair(out + 6, bits >> 16);
    in += 6;
    out += 8;
    groups -= 2;
  }
  for (; groups > 0; --groups) {
    std::uint32_t bits = std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
    put_pair(out, bits >> 12);
    put_pair(out + 2, bits);
    in += 3;
    out += 4;
  }
  return out;
}

// One or two remaining bytes: the characters they fill and "=" for the rest of the group.
char* encode_partial_group(const unsigned char* in, std::size_t count, char* out) {
  unsigned b0 = in[0];
  unsigned b1 = count > 1 ? in[1] : 0;
  out[0] = alphabet[b0 >> 2];
  out[1] = alphabet[(b0 & 3) << 4 | b1 >> 4];
  out[2] = count > 1 ? alphabet[(b1 & 15) << 2] : '=';
  out[3] = '=';
  return out + 4;
}

char* put_line_end(char* out) {
  out[0] = '\r';
  out[1] = '\n';
  return out + 2;
}

}  // namespace

std::size_t base64_encoded_length(std::size_t n) {
  return n / 3 * 4 + (n % 3 != 0 ? 4 : 0);
}

std::size_t base64_lines_size(std::size_t n) {
  std::size_t line_breaks = n / 3 / groups_per_line + (n % 3 != 0 ? 1 : 0);
  return base64_encoded_length(n) + 2 * line_breaks;
}

int base64_encode(const unsigned char* data, std::size_t n, char* output, std::size_t capacity,
                  std::size_t* length) {
  std::size_t needed = base64_encoded_length(n);
  if (length != nullptr) *length = needed;
  if (capacity < needed) return -2;
  char* out = encode_groups(data, n / 3, output);
  if (n % 3 != 0) encode_partial_group(data + n - n % 3, n % 3, out);
  if (needed < capacity) output[needed] = '\0';
  return 0;
}

void base64_encode_line_block(const unsigned char* data, std::size_t line_count, char* output) {
  for (std::size_t line = 0; line < line_count; ++line) {
    output = put_line_end(encode_groups(data, groups_per_line, output));
    data += base64_line_input;
  }
}

int base64_encode_lines(const unsigned char* data, std::size_t n, char* output,
                        std::size_t capacity, std::size_t* length) {
  std::size_t written = base64_lines_size(n);
  if (length != nullptr) *length = base64_encoded_length(n);
  if (capacity < written) return -2;
  std::size_t line_count = n / base64_line_input;
  base64_encode_line_block(data, line_count, output);
  const unsigned char* rest = data + line_count * base64_line_input;
  std::size_t rest_length = n - line_count * base64_line_input;
  char* out = encode_groups(rest, rest_length / 3, output + line_count * base64_line_output);
  if (rest_length % 3 != 0) {
    out = encode_partial_group(rest + rest_length - rest_length % 3, rest_length % 3, out);
    put_line_end(out);
  }
  if (written < capacity) output[written] = '\0';
  return 0;
}

int base64_decode(const char* text, std::size_t n, unsigned char* output, std::size_t* decoded) {
  if (output == nullptr) return -1;
  // The groups are counted over the whole text even when "+ " is skipped; a group that would then
  // reach past the text meets its end, which no alphabet holds.
  std::size_t start = n >= 2 && text[0] == '+' && text[1] == ' ' ? 2 : 0;
  if (start < n && text[start] == '\r') return -1;
  std::size_t written = 0;
  for (std::size_t group = 0; group < n / 4; ++group) {
    std::size_t at = start + 4 * group;
    if (at + 4 > n) return -1;
    const auto* chars = reinterpret_cast<const unsigned char*>(text + at);
    int a = decode_table[chars[0]];
    int b = decode_table[chars[1]];
    int c = decode_table[chars[2]];
    int d = decode_table[chars[3]];
    if (a < 0 || b < 0 || (c < 0 && chars[2] != '=') || (d < 0 && chars[3] != '=')) return -1;
    output[written++] = static_cast<unsigned char>(a << 2 | b >> 4);
    if (chars[2] == '=') continue;
    output[written++] = static_cast<unsigned char>(b << 4 | c >> 2);
    if (chars[3] == '=') continue;
    output[written++] = static_cast<unsigned char>(c << 6 | d);
  }
  output[written] = 0;
  if (decoded != nullptr) *decoded = written;
  return 0;
}

std::string base64_encode(std::string_view data) {
  std::string text(base64_encoded_length(data.size()), '\0');
  base64_encode(reinterpret_cast<const unsigned char*>(data.data()), data.size(), text.data(),
                text.size(), nullptr);
  return text;
}

std::string base64_encode_lines(std::string_view data) {
  std::string text(base64_lines_size(data.size()), '\0');
  base64_encode_lines(reinterpret_cast<const unsigned char*>(data.data()), data.size(), text.data(),
                      text.size(), nullptr);
  return text;
}

std::optional<std::string> base64_decode(std::string_view text) {
  auto bytes = std::make_unique_for_overwrite<unsigned char[]>(text.size() / 4 * 3 + 1);
  std::size_t decoded = 0;
  if (base64_decode(text.data(), text.size(), bytes.get(), &decoded) != 0) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(bytes.get()), decoded);
}
