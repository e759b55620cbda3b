#include "encoding/jis.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "code_page_scope.h"

namespace {

const std::string kanji_in = "\x1B$B";
const std::string kanji_out = "\x1B(J";
const std::string hiragana_a = "\x82\xA0";  // あ
const std::string kan = "\x8A\xBF";         // 漢
const std::string kana_a = "\xB1";          // half-width ｱ

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

TEST(SjisPairToJis, Codes) {
  struct Case {
    unsigned sjis, jis;
  } cases[] = {
      {0x82A0, 0x2422},  // あ
      {0x8ABF, 0x3441},  // 漢
      {0x8140, 0x2121},  // ideographic space, first code
      {0x889F, 0x3021},  // 亜, first kanji
      {0x9FFC, 0x5E7E},  // last code of the 0x81-0x9F leads
      {0xE040, 0x5F21},  // first code of the 0xE0-0xEF leads
      {0xEAA4, 0x7426},  // 熙, last JIS X 0208 kanji
      {0x8740, 0x2D21},  // ①, NEC special row 13
      {0xED40, 0x7921},  // 纊, NEC-selected IBM row 89
      {0xFA40, 0x7C71},  // ⅰ moved to 0xEEEF
      {0xFA49, 0x7C7A},  // ⅹ, the end of that row
      {0xFA54, 0x7C7B},  // ￢ moved to 0xEEF9
      {0xFA5C, 0x7921},  // 纊 moved to 0xED40
      {0xFB9C, 0x7B60},  // moved to 0xEE80
      {0xFC4B, 0x7C6E},  // 黑 moved to 0xEEEC
      {0xFA4A, 0x2D35},  // Ⅰ moved to the NEC special 0x8754
      {0xFA58, 0x2D6A},  // ㈱ moved to 0x878A
      {0xFA59, 0x2D62},  // № moved to 0x8782
      {0xFA5A, 0x2D64},  // ℡ moved to 0x8784
      {0xFA5B, 0x2268},  // ∵ moved to 0x81E6
      {0xFA3F, 0x9320},  // in no row: plain arithmetic
  };
  for (const Case& c : cases) {
    JisPair pair = sjis_pair_to_jis(c.sjis >> 8, c.sjis & 0xFF);
    EXPECT_EQ(pair.first << 8 | pair.second, c.jis) << std::hex << c.sjis;
  }
}

TEST(SjisToJis, Conversions) {
  CodePageScope scope(CodePage::cp932);
  struct Case {
    std::string input;
    KanjiCode target;
    int result;
    std::string output;
  } cases[] = {
      {hiragana_a, KanjiCode::none, 1, kanji_in + "$\"" + kanji_out},
      {"a" + hiragana_a + "b", KanjiCode::none, 1, "a" + kanji_in + "$\"" + kanji_out + "b"},
      {"\xB1\xB2", KanjiCode::none, 1, "\x0E\x31\x32\x0F"},
      {kan + "\xB1\xB2", KanjiCode::none, 1, kanji_in + "4A" + kanji_out + "\x0E\x31\x32\x0F"},
      {"\xB1\xB2" + kan, KanjiCode::none, 1, "\x0E\x31\x32\x0F" + kanji_in + "4A" + kanji_out},
      {kan + "\xA0", KanjiCode::none, 1, kanji_in + "4A" + kanji_out + "\x0E\x20\x0F"},
      // A shift state is closed before every line end.
      {hiragana_a + "\r\n" + hiragana_a, KanjiCode::none, 1,
       kanji_in + "$\"" + kanji_out + "\r\n" + kanji_in + "$\"" + kanji_out},
      {hiragana_a + "\xB1\n", KanjiCode::none, 1, kanji_in + "$\"" + kanji_out + "\x0E\x31\x0F\n"},
      // A lone lead byte at the end follows the closing sequence; before LF it stays in the pair.
      {hiragana_a + "\x82", KanjiCode::none, 1, kanji_in + "$\"" + kanji_out + "\x82"},
      {hiragana_a + "\x82\n", KanjiCode::none, 1, kanji_in + "$\"\x82\n" + kanji_out},
      {hiragana_a + "\x80\xFD\xFF", KanjiCode::none, 1,
       kanji_in + "$\"" + kanji_out + "\x80\xFD\xFF"},
      // Left alone: no Japanese, a lone katakana, already ISO-2022-JP for a header, empty.
      {"Report 3", KanjiCode::none, 0, "Report 3"},
      {kana_a, KanjiCode::none, 0, kana_a},
      {kana_a + "abc", KanjiCode::jis, 0, kana_a + "abc"},
      {kanji_in + "$\"" + kanji_out, KanjiCode::jis, 0, kanji_in + "$\"" + kanji_out},
      {kanji_in + "$\"" + kanji_out, KanjiCode::none, 1, kanji_in + "$\"" + kanji_out},
      {"", KanjiCode::none, 0, ""},
  };
  for (const Case& c : cases) {
    std::string text = c.input;
    EXPECT_EQ(sjis_to_jis(text, c.target), c.result) << c.input;
    EXPECT_EQ(text, c.output) << c.input;
  }
}

TEST(SjisToJis, BinaryLookingTextIsLeftAlone) {
  CodePageScope scope(CodePage::cp932);
  std::string japanese;
  for (int i = 0; i < 48; ++i) japanese += hiragana_a;
  std::string four_codes = japanese + "\x01\x02\x03\x1F";  // 100 bytes, 4 * 32 > 100
  std::string text = four_codes;
  EXPECT_EQ(sjis_to_jis(text, KanjiCode::none), -1);
  EXPECT_EQ(text, four_codes);

  std::string three_codes = japanese +
                            "\x01\x02\x03"
                            "a";  // 3 * 32 <= 100
  text = three_codes;
  EXPECT_EQ(sjis_to_jis(text, KanjiCode::none), 1);
  EXPECT_TRUE(text.starts_with(kanji_in));
  EXPECT_TRUE(text.ends_with(kanji_out + "\x01\x02\x03"
                                         "a"));
}

TEST(SjisToJis, LongLineGrowsItsStorage) {
  CodePageScope scope(CodePage::cp932);
  // Alternating kanji and katakana: the output is nearly four times the 16 KB input.
  std::string text;
  while (text.size() < 16380) text += kan + kana_a;
  std::size_t pairs = text.size() / 3;
  EXPECT_EQ(sjis_to_jis(text, KanjiCode::none), 1);
  EXPECT_EQ(text.size(), pairs * 11);  // 11 bytes per pair: no SI before the first, SI at the end
  EXPECT_TRUE(text.ends_with(kanji_out + "\x0E\x31\x0F"));
}

TEST(SjisToJis, Utf8TextGoesThroughCodePage932) {
  CodePageScope scope(CodePage::utf8);
  struct Case {
    std::string input;
    int result;
    std::string output;
  } cases[] = {
      {"\xE3\x81\x82", 1, kanji_in + "$\"" + kanji_out},     // あ
      {"x\xC3\xA9", 1, "x" + kanji_in + "\"." + kanji_out},  // é lacks a code: 〓
      {"\xEF\xBD\xB1\xEF\xBD\xB2", 1, "\x0E\x31\x32\x0F"},   // ｱｲ
      {"\xE2\x85\xB0", 1, kanji_in + "|q" + kanji_out},      // ⅰ, IBM extension
      {"abc", 0, "abc"},
      {"\xEF\xBD\xB1", 0, "\xEF\xBD\xB1"},  // left alone means left as given
  };
  for (const Case& c : cases) {
    std::string text = c.input;
    EXPECT_EQ(sjis_to_jis(text, KanjiCode::none), c.result) << c.input;
    EXPECT_EQ(text, c.output) << c.input;
  }
}

TEST(LooksBinary, CountsTheFirst1024Bytes) {
  EXPECT_FALSE(looks_binary(bytes_of(""), 0));
  EXPECT_FALSE(looks_binary(bytes_of("\t\r\n\f\x07\x08\x0E\x0F\x1A\x1B"), 10));
  EXPECT_TRUE(looks_binary(bytes_of("\x00"), 1));
  EXPECT_TRUE(looks_binary(bytes_of("\x0B"), 1));
  std::string text(1024, 'a');
  for (int i = 0; i < 32; ++i) text[i * 30] = '\x10';
  EXPECT_FALSE(looks_binary(bytes_of(text), text.size()));  // 32 * 32 is not above 1024
  text += std::string(100, '\x05');
  EXPECT_FALSE(looks_binary(bytes_of(text), text.size()));  // beyond the window
  text[1] = '\x1C';
  EXPECT_TRUE(looks_binary(bytes_of(text), text.size()));
}

TEST(DetectKanjiCode, Texts) {
  struct Case {
    std::string text;
    KanjiCode code;
  } cases[] = {
      {"", KanjiCode::ascii},
      {"plain text", KanjiCode::ascii},
      {"a\x1B$B$\"", KanjiCode::jis},
      {"\x1B$@", KanjiCode::jis},
      {"\x1BK", KanjiCode::jis},
      {"\x1B$A", KanjiCode::ascii},
      {"\x1B", KanjiCode::ascii},
      {"\x1B$", KanjiCode::ascii},
      {"\x1B$" + hiragana_a, KanjiCode::sjis},  // the byte after ESC "$" is looked at afresh
      {"\x1B" + hiragana_a, KanjiCode::sjis},
      {hiragana_a, KanjiCode::sjis},
      {"\x8E\xB1", KanjiCode::sjis},  // a katakana pair alone
      {"\x8E\x40", KanjiCode::sjis},
      {"\x8E", KanjiCode::ascii},
      {"\x82", KanjiCode::ascii},
      {"\x82 ", KanjiCode::ascii},
      {"\x82"
       "a",
       KanjiCode::sjis},
      {"\xA4\xA2", KanjiCode::euc},  // EUC-JP あ: the second stage runs out of text
      {"\xA4\xA2" + hiragana_a, KanjiCode::sjis},
      {"\xB1\xE0", KanjiCode::euc},
      {"\xFD\xA1", KanjiCode::euc},
      {"\xB1"
       "a",
       KanjiCode::ascii},
      {"\xE0\xA1", KanjiCode::sjis_or_euc},
      {"\x8E\xB1\xE0\xA1", KanjiCode::sjis_or_euc},
      {"\xE0\x40", KanjiCode::sjis},
      {"\xE0\xA0", KanjiCode::sjis},
      {"\xE0\xFD", KanjiCode::euc},
      {"\xE0\x7F" + hiragana_a, KanjiCode::sjis},
      {"\x80\xA0\xFF", KanjiCode::ascii},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detect_kanji_code(bytes_of(c.text), c.text.size()), c.code) << c.text;
  }
}

TEST(DetectKanjiCodeTail, Texts) {
  struct Case {
    std::string text;
    KanjiCode code;
  } cases[] = {
      {"", KanjiCode::euc},
      {"abc", KanjiCode::euc},
      {hiragana_a, KanjiCode::sjis},
      {"\x1B$B", KanjiCode::jis},
      {"\x8E" + hiragana_a, KanjiCode::euc},  // the byte after 0x8E is skipped
      {"\x8E\x8E" + hiragana_a, KanjiCode::sjis},
      {"\xA0" + hiragana_a, KanjiCode::sjis},
      {"\xB1\xE0", KanjiCode::euc},
      {"\xB1" + hiragana_a, KanjiCode::sjis},
      {"\xE0\x40", KanjiCode::euc},
      {"\xFF", KanjiCode::euc},
      {std::string(1000, 'a') + hiragana_a, KanjiCode::sjis},
      {std::string(1023, 'a') + hiragana_a, KanjiCode::euc},  // only 1024 bytes are looked at
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detect_kanji_code_tail(bytes_of(c.text), c.text.size()), c.code) << c.text;
  }
}

}  // namespace
