/*
 * Tests the base64 encoder, its line-breaking form, the whole-line block encoder and the decoder.
 * They use known texts, every input length from pattern_bytes, and the raw buffer calls. Buffer
 * calls return -2 when the capacity is too small, still report the needed length and leave the
 * buffer untouched. They add a terminating zero byte only when room is left after the text. The
 * decoder returns -1 on bad input, keeps the groups it decoded before the bad one, and leaves the
 * length untouched.
 */
#include "encoding/base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

namespace {

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Deterministic bytes of every value, so that lengths and alignments vary without a fixture file.
std::string pattern_bytes(std::size_t n) {
  std::string bytes(n, '\0');
  // Unsigned 32-bit arithmetic wraps, so the sequence is the same on every platform; each byte
  // takes bits 16 to 23 of the state.
  std::uint32_t state = 12345;
  for (char& byte : bytes) {
    state = state * 1103515245 + 12345;
    byte = static_cast<char>(state >> 16);
  }
  return bytes;
}

TEST(Base64Encode, KnownTexts) {
  struct Case {
    std::string_view data, text;
  } cases[] = {
      {"", ""},
      {"a", "YQ=="},
      {"ab", "YWI="},
      {"abc", "YWJj"},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  // The cases cover all three paddings: one input byte gives two "=", two bytes give one, three
  // bytes give none.
  for (const Case& c : cases) EXPECT_EQ(base64_encode(c.data), c.text) << c.data;

  std::string every_byte;
  for (int i = 0; i < 256; ++i) every_byte += static_cast<char>(i);
  EXPECT_EQ(
      base64_encode(every_byte),
      "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+"
      "P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn"
      "+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/"
      "wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/w==");
}

TEST(Base64Encode, CapacityAndZeroByte) {
  char out[8];
  std::size_t length = 99;
  std::memset(out, '#', sizeof out);
  // A capacity of 3 is one short of the 4 characters, so the call fails, sets length to the needed
  // 4 and writes nothing.
  EXPECT_EQ(base64_encode(bytes_of("a"), 1, out, 3, &length), -2);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(std::string_view(out, 8), "########");

  // An exact capacity of 4 succeeds but leaves no room for a terminating zero byte.
  EXPECT_EQ(base64_encode(bytes_of("a"), 1, out, 4, &length), 0);
  EXPECT_EQ(std::string_view(out, 5), "YQ==#");  // no room, no zero byte

  // A fifth byte of room gets the zero byte, and a null length pointer is accepted.
  EXPECT_EQ(base64_encode(bytes_of("a"), 1, out, 5, nullptr), 0);
  EXPECT_EQ(std::string_view(out, 6), std::string_view("YQ==\0#", 6));
}

TEST(Base64Encode, EveryLengthDecodesBack) {
  for (std::size_t n = 0; n <= 300; ++n) {
    std::string data = pattern_bytes(n);
    std::string text = base64_encode(data);
    // Every 3 input bytes, or fewer at the end, become 4 characters: n = 4 gives (6 / 3) * 4 = 8.
    ASSERT_EQ(text.size(), (n + 2) / 3 * 4);
    EXPECT_EQ(base64_decode(text), data) << "length " << n;
  }
}

TEST(Base64EncodeLines, LineBreakRules) {
  std::string full_line = base64_encode(pattern_bytes(57));
  // Each 57-byte line becomes 76 characters followed by CRLF, and a padded last group is also
  // followed by CRLF. A short last line without padding ends bare: 60 bytes give a full line and 4
  // characters with no break, while 58 bytes end in a break.
  struct Case {
    std::size_t n;
    std::string text;
  } cases[] = {
      {0, ""},
      {3, base64_encode(pattern_bytes(3))},
      {2, base64_encode(pattern_bytes(2)) + "\r\n"},
      {57, full_line + "\r\n"},
      {58, full_line + "\r\n" + base64_encode(pattern_bytes(58)).substr(76) + "\r\n"},
      {60, full_line + "\r\n" + base64_encode(pattern_bytes(60)).substr(76)},
      {114, full_line + "\r\n" + base64_encode(pattern_bytes(114)).substr(76) + "\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base64_encode_lines(pattern_bytes(c.n)), c.text) << c.n << " bytes";
  }
  // "ab" needs padding, so its single short line still gets a break.
  EXPECT_EQ(base64_encode_lines("ab"), "YWI=\r\n");
}

TEST(Base64EncodeLines, SameTextAsWithoutBreaksInLinesOf76) {
  for (std::size_t n = 0; n <= 400; ++n) {
    std::string data = pattern_bytes(n);
    std::string lines = base64_encode_lines(data);
    std::string joined;
    std::size_t start = 0;
    // Each CRLF-separated piece must hold at most 76 characters, and joining them must give the
    // plain encoding, so the breaks only insert CRLF.
    for (std::size_t end; (end = lines.find("\r\n", start)) != std::string::npos; start = end + 2) {
      ASSERT_LE(end - start, 76u) << n;
      joined += lines.substr(start, end - start);
    }
    joined += lines.substr(start);
    ASSERT_EQ(joined, base64_encode(data)) << n;
  }
}

TEST(Base64EncodeLines, LengthCapacityAndZeroByte) {
  std::string data = pattern_bytes(58);
  // 58 bytes make 20 groups, or 80 characters, on two lines, each followed by CRLF: 80 + 2 * 2 =
  // 84.
  std::size_t written = base64_lines_size(58);
  ASSERT_EQ(written, 84u);  // 80 characters and two line breaks
  std::string out(written + 2, '#');
  std::size_t length = 0;
  // One byte short fails, and the reported length is 80, the characters without breaks; the buffer
  // stays all '#'.
  EXPECT_EQ(base64_encode_lines(bytes_of(data), 58, out.data(), written - 1, &length), -2);
  EXPECT_EQ(length, 80u);
  EXPECT_EQ(out, std::string(written + 2, '#'));

  // With exact capacity, nothing is written past the 84 bytes, so no zero byte.
  EXPECT_EQ(base64_encode_lines(bytes_of(data), 58, out.data(), written, &length), 0);
  EXPECT_EQ(out.substr(written), "##");
  EXPECT_EQ(base64_encode_lines(bytes_of(data), 58, out.data(), written + 1, &length), 0);
  EXPECT_EQ(out.substr(0, written), base64_encode_lines(data));
  EXPECT_EQ(out.substr(written), std::string("\0#", 2));
}

TEST(Base64EncodeLineBlock, WholeLinesAsTheLineEncoder) {
  // Five whole lines of input become exactly five lines of output with their breaks, and no zero
  // byte follows, as out.back() shows.
  std::string data = pattern_bytes(5 * base64_line_input);
  std::string out(5 * base64_line_output + 1, '#');
  base64_encode_line_block(bytes_of(data), 5, out.data());
  EXPECT_EQ(out.substr(0, 5 * base64_line_output), base64_encode_lines(data));
  EXPECT_EQ(out.back(), '#');
}

TEST(Base64Decode, Texts) {
  struct Case {
    std::string_view text;
    bool ok;
    std::string_view bytes;
  } cases[] = {
      {"YWJj", true, "abc"},
      {"+ YWJj", true, "abc"},
      {"YWJj\r\n", true, "abc"},  // what follows the last full group is ignored
      {"YQ==YWJj", true, "aabc"},
      {"YWI=", true, "ab"},
      {"YW=j", true, "a"},  // a third "=" ends the group
      {"", true, ""},
      {"YWJ", true, ""},
      {"YW Jj", false, ""},
      {"=WJj", false, ""},
      {"Y=Jj", false, ""},
      {"YWJ\x80", false, ""},
      {"\r\nYWJj", false, ""},
      {"+ \r\nYW", false, ""},
      {"+ YWJjYW", false, "abc"},  // the second group would reach past the text
      {"YWJjYW-j", false, "abc"},  // groups before the bad one stay decoded
  };
  // On success the decoder writes a zero byte after the data, so out needs one byte beyond the
  // decoded length.
  for (const Case& c : cases) {
    unsigned char out[16];
    std::memset(out, '#', sizeof out);
    std::size_t decoded = 99;
    // On failure, decoded keeps its 99, but bytes from groups before the bad one are already in
    // out.
    int result = base64_decode(c.text.data(), c.text.size(), out, &decoded);
    EXPECT_EQ(result, c.ok ? 0 : -1) << c.text;
    EXPECT_EQ(std::string_view(reinterpret_cast<char*>(out), c.bytes.size()), c.bytes) << c.text;
    if (c.ok) {
      EXPECT_EQ(decoded, c.bytes.size()) << c.text;
      EXPECT_EQ(out[c.bytes.size()], 0) << c.text;
    } else {
      EXPECT_EQ(decoded, 99u) << c.text;
    }
  }
  std::size_t decoded = 0;
  // A null output buffer is refused with -1.
  EXPECT_EQ(base64_decode("YWJj", 4, nullptr, &decoded), -1);
}

}  // namespace
