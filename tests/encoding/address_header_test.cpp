#include "encoding/address_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_page_scope.h"
#include "decode_text.h"
#include "encoding/header_word.h"

namespace {

const std::string yamada_taro_932 = "\x8E\x52\x93\x63\x91\xBE\x98\x59";  // 山田太郎
const std::string yamada_taro_utf8 = "\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E";
const std::string yamada_taro_jis_word = "=?ISO-2022-JP?B?GyRCOzNFREJATzobKEo=?=";
const std::string yamada_taro_utf8_word = "=?utf-8?B?5bGx55Sw5aSq6YOO?=";

struct AddressCase {
  std::string typed;
  std::string header;
};

// Texts that hold no byte above ASCII: the same in both code pages and both charsets.
TEST(AddressHeaderForm, AsciiTexts) {
  const std::vector<AddressCase> cases = {
      {"taro@example.jp", "taro@example.jp"},
      {"<taro@example.jp>", "<taro@example.jp>"},
      {"Taro Yamada <taro@example.jp>", "Taro Yamada <taro@example.jp>"},
      {"Taro   <taro@example.jp>", "Taro   <taro@example.jp>"},  // as typed, gap and all
      {"Taro<taro@example.jp>", "Taro<taro@example.jp>"},
      {"\"Already Quoted\" <a@b>", "\"Already Quoted\" <a@b>"},
      {"\"Yamada, Taro\" <a@b>", "\"Yamada, Taro\" <a@b>"},
      {"\"a<b\" <c@d>", "\"a<b\" <c@d>"},
      {"Suzuki, Ichiro <s@x>", "\"Suzuki, Ichiro\" <s@x>"},
      {"J. Smith <j@x>", "\"J. Smith\" <j@x>"},
      {" Suzuki, Ichiro  <s@x>", " \"Suzuki, Ichiro\" <s@x>"},
      {"Say \"Hi\" <a@b>", "\"Say \\\"Hi\\\"\" <a@b>"},
      {"a\\b <x@y>", "\"a\\\\b\" <x@y>"},
      {"Team (Sales) <t@x>", "\"Team (Sales)\" <t@x>"},
      {"Dept: Sales <t@x>", "\"Dept: Sales\" <t@x>"},
      {"\"open <a@b>", "\"\\\"open\" <a@b>"},
      {"Suzuki, Ichiro s@x", "Suzuki, Ichiro s@x"},  // no address in brackets: nothing to split
      {"Suzuki, Ichiro <s@x", "Suzuki, Ichiro <s@x"},
      {"", ""},
  };
  for (CodePage code_page : {CodePage::cp932, CodePage::utf8}) {
    CodePageScope scope(code_page);
    for (Charset charset : {Charset::iso2022jp, Charset::utf8}) {
      for (const AddressCase& c : cases) {
        HeaderText form = address_header_form(c.typed, charset);
        EXPECT_EQ(form.text, c.header) << c.typed;
        EXPECT_EQ(form.replaced, 0u);
      }
    }
  }
}

struct JapaneseCase {
  CodePage code_page;
  Charset charset;
  std::string typed;
  std::string header;
};

TEST(AddressHeaderForm, JapaneseNamesInBothCodePagesAndCharsets) {
  const std::vector<JapaneseCase> cases = {
      {CodePage::cp932, Charset::iso2022jp, yamada_taro_932 + " <taro@example.jp>",
       yamada_taro_jis_word + " <taro@example.jp>"},
      {CodePage::cp932, Charset::utf8, yamada_taro_932 + " <taro@example.jp>",
       yamada_taro_utf8_word + " <taro@example.jp>"},
      {CodePage::utf8, Charset::iso2022jp, yamada_taro_utf8 + " <taro@example.jp>",
       yamada_taro_jis_word + " <taro@example.jp>"},
      {CodePage::utf8, Charset::utf8, yamada_taro_utf8 + " <taro@example.jp>",
       yamada_taro_utf8_word + " <taro@example.jp>"},
      // The encoded word always gets its blank; the gap as typed goes.
      {CodePage::utf8, Charset::utf8, yamada_taro_utf8 + "<t@x>", yamada_taro_utf8_word + " <t@x>"},
      {CodePage::utf8, Charset::utf8, yamada_taro_utf8 + "   <t@x>",
       yamada_taro_utf8_word + " <t@x>"},
      // Quotes would keep a reader from decoding the word; they go too.
      {CodePage::utf8, Charset::iso2022jp, "\"" + yamada_taro_utf8 + "\" <t@x>",
       yamada_taro_jis_word + " <t@x>"},
      // Mixed ASCII and Japanese: one word for the whole name, specials inside it harmless.
      {CodePage::utf8, Charset::utf8, "Taro, \xE5\xB1\xB1\xE7\x94\xB0 <t@x>",
       "=?utf-8?B?VGFybywg5bGx55Sw?= <t@x>"},
      // The address keeps its bytes, also when they are not ASCII.
      {CodePage::utf8, Charset::utf8, "\xE5\xB1\xB1\xE7\x94\xB0@example.jp",
       "\xE5\xB1\xB1\xE7\x94\xB0@example.jp"},
  };
  for (const JapaneseCase& c : cases) {
    CodePageScope scope(c.code_page);
    EXPECT_EQ(address_header_form(c.typed, c.charset).text, c.header) << c.typed;
  }
}

TEST(AddressHeaderForm, QuotedNameWithBackslashTrailByte) {
  CodePageScope scope(CodePage::cp932);
  // ソ is 0x83 0x5C: its trail byte is no escape, and the closing quote right after it counts.
  HeaderText form = address_header_form("\"\x83\x5C\" <s@x>", Charset::utf8);
  EXPECT_EQ(form.text, "=?utf-8?B?44K9?= <s@x>");
}

TEST(DisplayNameHeaderForm, WordsDecodeToTheName) {
  CodePageScope scope(CodePage::utf8);
  EXPECT_EQ(display_name_header_form(yamada_taro_utf8, Charset::iso2022jp).text,
            yamada_taro_jis_word);
  EXPECT_EQ(display_name_header_form("Yamada Taro", Charset::utf8).text, "Yamada Taro");
  // Half-width katakana alone would stay SO/SI text in a subject; in an address field it is a word.
  HeaderText kana = display_name_header_form("\xEF\xBD\xB1\xEF\xBD\xB2", Charset::iso2022jp);
  EXPECT_EQ(kana.text, encode_header_word("\x0E\x31\x32\x0F", Charset::iso2022jp));
  EXPECT_EQ(decode_header_text(kana.text), "\xEF\xBD\xB1\xEF\xBD\xB2");
}

// Kanji and hiragana in turn, `count` characters, in the current code page.
std::string japanese_name(std::size_t count) {
  const std::string utf8[] = {"\xE6\xBC\xA2", "\xE3\x81\x82"};  // 漢 あ
  const std::string cp932[] = {"\x8A\xBF", "\x82\xA0"};
  std::string name;
  for (std::size_t i = 0; i < count; ++i) {
    name += current_code_page() == CodePage::utf8 ? utf8[i % 2] : cp932[i % 2];
  }
  return name;
}

std::string japanese_name_utf8(std::size_t count) {
  CodePageScope scope(CodePage::utf8);
  return japanese_name(count);
}

struct LongNameCase {
  CodePage code_page;
  Charset charset;
  std::size_t characters;
  std::size_t words;
};

// ISO-2022-JP words carry 42 bytes: ESC "$B", 18 characters, ESC "(J". UTF-8 words carry 45
// bytes: 15 characters of three bytes.
TEST(DisplayNameHeaderForm, LongNamesAreSplitIntoWordsThatDecodeAlone) {
  const std::vector<LongNameCase> cases = {
      {CodePage::cp932, Charset::iso2022jp, 18, 1}, {CodePage::cp932, Charset::iso2022jp, 19, 2},
      {CodePage::utf8, Charset::iso2022jp, 60, 4},  {CodePage::utf8, Charset::utf8, 15, 1},
      {CodePage::utf8, Charset::utf8, 16, 2},       {CodePage::cp932, Charset::utf8, 100, 7},
  };
  for (const LongNameCase& c : cases) {
    CodePageScope scope(c.code_page);
    HeaderText form = display_name_header_form(japanese_name(c.characters), c.charset);
    std::vector<std::string> lines = split_crlf(form.text);
    EXPECT_EQ(lines.size(), c.words) << c.characters;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::string word = i == 0 ? lines[i] : lines[i].substr(1);
      if (i != 0) {
        EXPECT_EQ(lines[i][0], ' ');
      }
      EXPECT_LE(word.size(), 75u);
      std::optional<EncodedWord> parsed = parse_encoded_word(word);
      ASSERT_TRUE(parsed.has_value()) << word;
      if (c.charset == Charset::iso2022jp) {
        EXPECT_TRUE(parsed->bytes.starts_with("\x1B$B")) << word;
        EXPECT_TRUE(parsed->bytes.ends_with("\x1B(J")) << word;
      }
    }
    EXPECT_EQ(decode_header_text(form.text), japanese_name_utf8(c.characters)) << c.characters;
  }
}

TEST(DisplayNameHeaderForm, CountsCharactersIso2022JpCannotCarry) {
  CodePageScope scope(CodePage::utf8);
  // 山田 and an emoji: the emoji is sent as 〓 and counted.
  HeaderText form =
      address_header_form("\xE5\xB1\xB1\xE7\x94\xB0\xF0\x9F\x98\x80 <a@b>", Charset::iso2022jp);
  EXPECT_EQ(form.text, "=?ISO-2022-JP?B?GyRCOzNFRCIuGyhK?= <a@b>");
  EXPECT_EQ(form.replaced, 1u);
  form = address_header_form("\xE5\xB1\xB1\xE7\x94\xB0\xF0\x9F\x98\x80 <a@b>", Charset::utf8);
  EXPECT_EQ(form.text, "=?utf-8?B?5bGx55Sw8J+YgA==?= <a@b>");
  EXPECT_EQ(form.replaced, 0u);
}

}  // namespace
