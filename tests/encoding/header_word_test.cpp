/*
 * Tests the making of base64 encoded words for headers. encode_header_word wraps bytes as given,
 * encode_header_jis converts code page 932 text to ISO-2022-JP, and encode_header_utf8 converts it
 * to UTF-8. encode_header_text does either under the UTF-8 code page, and sjis_to_utf8 is tested
 * too. CodePageScope sets the code page these conversions read. Plain ASCII and empty text are
 * left as they are.
 */
#include "encoding/header_word.h"

#include <gtest/gtest.h>

#include <string>

#include "code_page_scope.h"
#include "encoding/utf8.h"

namespace {

const std::string hiragana_a_932 = "\x82\xA0";
const std::string hiragana_a_utf8 = "\xE3\x81\x82";
const std::string shiryo_pdf_932 = "\x8E\x91\x97\xBF.pdf";  // 資料.pdf
const std::string shiryo_pdf_utf8 = "\xE8\xB3\x87\xE6\x96\x99.pdf";

std::string jis_header(std::string text) {
  encode_header_jis(text);
  return text;
}

std::string utf8_header(std::string text) {
  encode_header_utf8(text);
  return text;
}

TEST(EncodeHeaderWord, OneWordOfAllTheBytes) {
  // The bytes are encoded unchanged; only the charset label differs between the two charsets.
  EXPECT_EQ(encode_header_word("\x1B$B$\"\x1B(J", Charset::iso2022jp),
            "=?ISO-2022-JP?B?GyRCJCIbKEo=?=");
  EXPECT_EQ(encode_header_word("Hello", Charset::utf8), "=?utf-8?B?SGVsbG8=?=");
  EXPECT_EQ(encode_header_word("", Charset::utf8),
            "=?utf-8?B?"
            "?=");
}

TEST(EncodeHeaderJis, Texts) {
  CodePageScope scope(CodePage::cp932);
  EXPECT_EQ(jis_header(hiragana_a_932), "=?ISO-2022-JP?B?GyRCJCIbKEo=?=");
  // Text with nothing to encode is returned as is.
  EXPECT_EQ(jis_header("Report 3"), "Report 3");
  EXPECT_EQ(jis_header(""), "");
  // Half-width katakana only: shift-out text, not an encoded word.
  EXPECT_EQ(jis_header("\xB1\xB2"), "\x0E\x31\x32\x0F");
  // Already ISO-2022-JP: not converted again, but it holds ESC "$B" and so is encoded.
  EXPECT_EQ(jis_header("\x1B$B$\"\x1B(J"), "=?ISO-2022-JP?B?GyRCJCIbKEo=?=");
}

TEST(EncodeHeaderJis, LongSubjectStaysOneWord) {
  CodePageScope scope(CodePage::cp932);
  std::string subject;
  for (int i = 0; i < 128; ++i) subject += "\x8A\xBF";  // 256 bytes of 漢
  std::string word = jis_header(subject);
  // 3 + 256 + 3 converted bytes: 88 groups of base64.
  EXPECT_EQ(word.size(), 16 + 88 * 4 + 2);
  EXPECT_TRUE(word.starts_with("=?ISO-2022-JP?B?GyRC"));
  EXPECT_TRUE(word.ends_with("?="));
  // No blank or line break is inserted, however long the word grows.
  EXPECT_EQ(word.find_first_of(" \r\n"), std::string::npos);
}

TEST(EncodeHeaderUtf8, Texts) {
  CodePageScope scope(CodePage::cp932);
  EXPECT_EQ(utf8_header(hiragana_a_932), "=?utf-8?B?44GC?=");
  EXPECT_EQ(utf8_header("Hello"), "=?utf-8?B?SGVsbG8=?=");
  // The ASCII ".pdf" is encoded together with the kanji inside the one word.
  EXPECT_EQ(utf8_header(shiryo_pdf_932), "=?utf-8?B?6LOH5paZLnBkZg==?=");
  // Unlike encode_header_word, an empty header stays empty here.
  EXPECT_EQ(utf8_header(""), "");
}

TEST(EncodeHeaderText, BothCharsetsUnderUtf8CodePage) {
  CodePageScope scope(CodePage::utf8);
  std::string name = shiryo_pdf_utf8;
  encode_header_text(name, Charset::utf8);
  EXPECT_EQ(name, "=?utf-8?B?6LOH5paZLnBkZg==?=");
  std::string subject = hiragana_a_utf8;
  encode_header_text(subject, Charset::iso2022jp);
  EXPECT_EQ(subject, "=?ISO-2022-JP?B?GyRCJCIbKEo=?=");
  std::string empty;
  encode_header_text(empty, Charset::utf8);
  EXPECT_EQ(empty, "");
}

TEST(SjisToUtf8, CodePage932) {
  CodePageScope scope(CodePage::cp932);
  EXPECT_EQ(sjis_to_utf8(hiragana_a_932), hiragana_a_utf8);
  EXPECT_EQ(sjis_to_utf8("\xB1"), "\xEF\xBD\xB1");  // half-width katakana triple in size
  EXPECT_EQ(sjis_to_utf8("\x87\x40\xFA\x40"), "\xE2\x91\xA0\xE2\x85\xB0");  // ① ⅰ
  EXPECT_EQ(sjis_to_utf8("abc"), "abc");
  EXPECT_EQ(sjis_to_utf8("a\x82"), "a\xEF\xBF\xBD");  // a lead byte without its trail
  // Empty input gives no result rather than an empty string.
  EXPECT_FALSE(sjis_to_utf8("").has_value());
}

TEST(SjisToUtf8, Utf8CodePageIsTheIdentity) {
  CodePageScope scope(CodePage::utf8);
  // Under the UTF-8 code page the text comes back unchanged.
  EXPECT_EQ(sjis_to_utf8(hiragana_a_utf8), hiragana_a_utf8);
  EXPECT_EQ(sjis_to_utf8("abc"), "abc");
  EXPECT_FALSE(sjis_to_utf8("").has_value());
}

}  // namespace
