#include "encoding/body_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_page_scope.h"
#include "decode_text.h"
#include "encoding/jis.h"
#include "platform/codepage.h"

namespace {

// What dot-stuffing makes of the line's length.
std::size_t stuffed_size(const std::string& line) {
  return line.size() + (line.starts_with('.') ? 1 : 0);
}

void expect_lines_fit(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) EXPECT_LE(stuffed_size(line), longest_wire_line);
}

// `count` characters cycling through `alphabet` (UTF-8 characters).
std::string cycle_utf8(const std::vector<std::string>& alphabet, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += alphabet[i % alphabet.size()];
  return text;
}

const std::vector<std::string> kanji_and_kana = {"\xE6\xBC\xA2", "\xE5\xAD\x97", "\xE3\x81\x82",
                                                 "\xE3\x82\xA2"};  // 漢字あア

// A body line as the -cj writer sends it: typed under code page 932, converted by sjis_to_jis.
std::string jis_line(const std::string& utf8_text) {
  CodePageScope scope(CodePage::cp932);
  std::string line = utf8_to_cp932(utf8_text);
  sjis_to_jis(line, KanjiCode::none);
  return line;
}

// Cuts one ISO-2022-JP line and checks every piece: it fits, ends in ASCII, and decodes on its own
// to its share of the text.
void expect_jis_line_cut(const std::string& utf8_text, std::size_t minimum_lines) {
  std::string line = jis_line(utf8_text);
  std::vector<std::string> lines = split_crlf(break_long_lines(line, Charset::iso2022jp));
  EXPECT_GE(lines.size(), minimum_lines);
  expect_lines_fit(lines);
  std::string decoded;
  for (const std::string& piece : lines) {
    EXPECT_TRUE(ends_in_ascii(piece));
    std::optional<std::string> text = decode_jis_line(piece);
    ASSERT_TRUE(text.has_value());
    decoded += *text;
  }
  EXPECT_EQ(decoded, utf8_text);
}

TEST(BreakLongLines, JapaneseLinesInIso2022Jp) {
  // 3000 characters are 6006 bytes on the wire, 5000 are 10006.
  expect_jis_line_cut(cycle_utf8(kanji_and_kana, 3000), 7);
  expect_jis_line_cut(cycle_utf8(kanji_and_kana, 5000), 11);
}

TEST(BreakLongLines, HalfWidthKatakanaAcrossTheCuts) {
  const std::vector<std::string> mixed = {"\xEF\xBD\xB1", "\xEF\xBD\xB2",
                                          "\xEF\xBD\xB3",  // ｱｲｳ
                                          "\xE6\xBC\xA2", "a",
                                          "\xEF\xBE\x9D"};  // 漢 a ﾝ
  expect_jis_line_cut(cycle_utf8(mixed, 5000), 6);
  // One SO run longer than a line: each line is SO ... SI of its own.
  expect_jis_line_cut(cycle_utf8({"\xEF\xBD\xB1", "\xEF\xBE\x9D"}, 3000), 4);
  std::vector<std::string> lines = split_crlf(
      break_long_lines(jis_line(cycle_utf8({"\xEF\xBD\xB1"}, 3000)), Charset::iso2022jp));
  for (const std::string& piece : lines) {
    EXPECT_TRUE(piece.starts_with("\x0E")) << piece.size();
    EXPECT_TRUE(piece.ends_with("\x0F")) << piece.size();
  }
}

TEST(BreakLongLines, JapaneseLinesInUtf8) {
  for (std::size_t count : {3000u, 5000u}) {
    std::string line = cycle_utf8(kanji_and_kana, count);
    std::vector<std::string> lines = split_crlf(break_long_lines(line, Charset::utf8));
    EXPECT_EQ(lines.size(), (count * 3 + 995) / 996);  // 332 characters a line
    expect_lines_fit(lines);
    std::string joined;
    for (const std::string& piece : lines) {
      EXPECT_EQ(iconv_to_utf8(piece, "UTF-8"), piece);  // whole characters only
      joined += piece;
    }
    EXPECT_EQ(joined, line);
  }
}

TEST(BreakLongLines, AsciiLineIsCutEvery998Bytes) {
  std::string line;
  for (int i = 0; i < 5000; ++i) line += static_cast<char>('a' + i % 26);
  std::string broken = break_long_lines(line, Charset::iso2022jp);
  std::vector<std::string> lines = split_crlf(broken);
  ASSERT_EQ(lines.size(), 6u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(lines[i], line.substr(998 * i, 998));
  EXPECT_EQ(lines[5], line.substr(4990));
  EXPECT_EQ(break_long_lines(line, Charset::utf8), broken);
}

struct DotCase {
  std::string name;
  std::string line;
  std::vector<std::size_t> sizes;
};

TEST(BreakLongLines, LeadingDotCountsAsStuffed) {
  const std::vector<DotCase> cases = {
      {"dot and 996 bytes fit", "." + std::string(996, 'a'), {997}},
      {"dot and 997 bytes are 999 stuffed", "." + std::string(997, 'a'), {997, 1}},
      {"998 bytes without a dot fit", std::string(998, 'a'), {998}},
      {"a cut line that starts with a dot",
       std::string(998, 'a') + "." + std::string(997, 'b'),
       {998, 997, 1}},
  };
  for (const DotCase& c : cases) {
    std::vector<std::string> lines = split_crlf(break_long_lines(c.line, Charset::utf8));
    std::vector<std::size_t> sizes;
    std::string joined;
    for (const std::string& piece : lines) {
      sizes.push_back(piece.size());
      joined += piece;
    }
    EXPECT_EQ(sizes, c.sizes) << c.name;
    EXPECT_EQ(joined, c.line) << c.name;
    expect_lines_fit(lines);
  }
}

TEST(BreakLongLines, CutsFallOutsideEscapeSequences) {
  // 995 ASCII bytes, then kanji: ESC "$B" does not fit with a character and its close, so the
  // first line is the ASCII alone, never ASCII followed by an empty shift.
  std::string line = std::string(995, 'x') + jis_line("\xE6\xBC\xA2\xE5\xAD\x97");
  std::vector<std::string> lines = split_crlf(break_long_lines(line, Charset::iso2022jp));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(995, 'x'));
  EXPECT_EQ(lines[1], "\x1B$B4A;z\x1B(J");
  // Kanji that end right at the limit: the return to ASCII stays on the first line.
  std::string kanji = jis_line(cycle_utf8({"\xE6\xBC\xA2"}, 496));  // 3 + 992 + 3 bytes
  line = kanji + "tail";
  lines = split_crlf(break_long_lines(line, Charset::iso2022jp));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], kanji);
  EXPECT_EQ(lines[1], "tail");
}

TEST(BreakLongLines, LineEndsAndFittingLinesAreKept) {
  std::string longer(1200, 'z');
  std::string text = "first\r\n" + longer + "\r\n.dot\nlone\r\r\nend";
  EXPECT_EQ(break_long_lines(text, Charset::utf8), "first\r\n" + longer.substr(0, 998) + "\r\n" +
                                                       longer.substr(998) +
                                                       "\r\n.dot\nlone\r\r\nend");
  // Nothing too long: the very bytes come back, ISO-2022-JP escapes and all.
  std::string fitting = "a\r\n" + jis_line(cycle_utf8(kanji_and_kana, 400)) + "\r\n\r\n\n";
  EXPECT_EQ(break_long_lines(fitting, Charset::iso2022jp), fitting);
  EXPECT_EQ(break_long_lines("", Charset::utf8), "");
}

}  // namespace
