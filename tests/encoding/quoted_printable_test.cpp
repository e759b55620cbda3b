/*
 * Tests qp_encode against fixed cases, its raw buffer form, and 300 generated bodies that must
 * decode back to the normalised input. The fixed cases show the rules: "=" and bytes from 0x7F up
 * become escapes, control bytes other than tab are dropped, any line end becomes CR LF, whitespace
 * before a line end is escaped, and a "=" soft break keeps a line at 76 columns. A local decoder
 * and normaliser let the random test compare content without knowing where the soft breaks fell.
 */
#include "encoding/quoted_printable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

namespace {

// For example letters(80) encodes as 75 letters, "=" and CR LF, then 5 letters, because the
// soft-break sign uses column 76.
std::string letters(std::size_t n) {
  return std::string(n, 'x');
}

TEST(QpEncode, Texts) {
  struct Case {
    std::string input, output;
  } cases[] = {
      {"a=b", "a=3Db"},
      {"x \r\n", "x=20\r\n"},
      {"a\t\nb", "a=09\r\nb"},
      {"\xE3\x81\x82", "=E3=81=82"},
      {"\x7F", "=7F"},
      {"a\fb\x1B"
       "c",
       "abc"},  // control bytes are dropped
      {std::string("a\0b", 3), "ab"},
      {".\r\n.", ".\r\n."},
      {"a b", "a b"},
      {"a\nb", "a\r\nb"},
      {"a\rb", "a\r\nb"},
      {"a\r\n\r\nb", "a\r\n\r\nb"},
      {"a\n\nb", "a\r\n\r\nb"},  // an empty line survives whatever the line ends were
      {"a \n\nb", "a=20\r\n\r\nb"},
      {"a \x01\nb", "a=20\r\nb"},  // a dropped byte does not hide the line end
      {"", ""},
      // The 76-column rule and its soft breaks.
      {letters(80), letters(75) + "=\r\n" + letters(5)},
      {letters(76) + "\r\nz", letters(76) + "\r\nz"},
      {letters(76), letters(75) + "=\r\nx"},
      {letters(73) + "\xE3", letters(73) + "=\r\n=E3"},
      {letters(73) + "\xE3" + letters(73), letters(73) + "=\r\n=E3" + letters(72) + "=\r\nx"},
      {letters(72) + "\xE3", letters(72) + "=E3"},
      {letters(73) + "=", letters(73) + "=\r\n=3D"},
      {letters(73) + " x", letters(73) + " x"},
      {letters(74) + " x", letters(74) + "=\r\n x"},
      {letters(74) + " \n", letters(74) + "=20\r\n"},  // the one line that reaches column 77
      {letters(75) + " \r\n", letters(75) + "=\r\n=20\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(qp_encode(c.input), c.output) << c.input;
}

// The raw form returns 0, reports a length of 5 that leaves out the terminator, and writes the
// zero byte after "a=3Db" but nothing more, so the seventh byte stays "#".
TEST(QpEncode, RawFormWritesZeroByteAndLength) {
  char out[16];
  std::memset(out, '#', sizeof out);
  std::size_t length = 0;
  EXPECT_EQ(qp_encode(reinterpret_cast<const unsigned char*>("a=b"), 3, out, &length), 0);
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(std::string_view(out, 7), std::string_view("a=3Db\0#", 7));
}

// Undoes the encoding: soft breaks vanish, escapes become their bytes.
std::string qp_decode(std::string_view text) {
  // A "=" followed by CR LF is a soft break and is dropped; any other "=" takes the next two
  // characters as hex, so "=3D" gives "="; the decoder expects well-formed input, since stoi
  // throws on a non-hex pair.
  std::string bytes;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '=') {
      bytes += text[at];
    } else if (text.substr(at + 1, 2) == "\r\n") {
      at += 2;
    } else {
      bytes += static_cast<char>(std::stoi(std::string(text.substr(at + 1, 2)), nullptr, 16));
      at += 2;
    }
  }
  return bytes;
}

// The input as the encoding must carry it: every line end as CR LF, control bytes gone.
std::string normalised(std::string_view input) {
  // CR, LF and CR LF each become one CR LF, the CR LF pair being consumed together; bytes below
  // 0x20 other than tab are dropped, so "a\rb" becomes "a\r\nb".
  std::string bytes;
  for (std::size_t at = 0; at < input.size(); ++at) {
    unsigned char byte = input[at];
    if (byte == '\r' || byte == '\n') {
      bytes += "\r\n";
      if (byte == '\r' && at + 1 < input.size() && input[at + 1] == '\n') ++at;
    } else if (byte >= 0x20 || byte == '\t') {
      bytes += static_cast<char>(byte);
    }
  }
  return bytes;
}

TEST(QpEncode, MixedBodiesDecodeBackWithinLineLimits) {
  const std::string_view pieces[] = {"word",         " ", "\t",   "=",    "\r\n", "\n",  "\r",
                                     "\xE3\x81\x82", ".", "\x01", "  \n", "x\r",  "\xFF"};
  // A linear congruential generator with the fixed seed 7 makes every run build the same 300
  // inputs; the uint32_t arithmetic wraps modulo 2^32 and bits 16 and up pick a piece.
  std::uint32_t state = 7;
  for (int round = 0; round < 300; ++round) {
    std::string input;
    for (int i = 0; i < 200; ++i) {
      state = state * 1103515245 + 12345;
      input += pieces[(state >> 16) % std::size(pieces)];
    }
    std::string output = qp_encode(input);
    ASSERT_LE(output.size(), 4 * input.size());
    ASSERT_EQ(qp_decode(output), normalised(input)) << input;
    std::size_t start = 0;
    // Only lines closed by CR LF are checked; the text after the last CR LF is not.
    for (std::size_t end; (end = output.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
      std::string_view line(output.data() + start, end - start);
      ASSERT_LE(line.size(), 77u) << line;
      // The one line allowed to reach 77 characters ends with an escaped space or tab, since that
      // escape cannot be moved past the hard line end.
      if (line.size() == 77) {
        ASSERT_TRUE(line.ends_with("=20") || line.ends_with("=09")) << line;
      }
      // No hard line end may follow bare whitespace.
      ASSERT_FALSE(line.ends_with(" ") || line.ends_with("\t")) << line;
    }
  }
}

}  // namespace
