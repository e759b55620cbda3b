/*
 * Checks the counts of characters replaced by 〓 when UTF-8 text is converted to code page 932,
 * directly, through the JIS conversion and through header encoding. A 〓 typed in the input
 * converts to the same bytes as a replacement but is not counted, and each counted function must
 * give the same text as its uncounted twin.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_page_scope.h"
#include "encoding/header_word.h"
#include "encoding/jis.h"
#include "platform/codepage.h"

namespace {

const std::string geta_932 = "\x81\xAC";            // 〓
const std::string geta_utf8 = "\xE3\x80\x93";       // 〓 typed by the user
const std::string emoji_utf8 = "\xF0\x9F\x98\x80";  // 😀
const std::string e_acute_utf8 = "\xC3\xA9";        // é

// Holds a UTF-8 input, the code page 932 bytes it must become, and how many characters had to be
// replaced.
struct CountCase {
  std::string utf8_text;
  std::string cp932_text;
  std::size_t replaced;
};

TEST(Utf8ToCp932Counted, CountsOnlyRealReplacements) {
  const std::vector<CountCase> cases = {
      {"plain", "plain", 0},
      {emoji_utf8, geta_932, 1},
      {e_acute_utf8, geta_932, 1},
      {geta_utf8, geta_932, 0},
      {"a" + emoji_utf8 + e_acute_utf8 + geta_utf8 + "b",
       "a" + geta_932 + geta_932 + geta_932 + "b", 2},
      {"\xE3\x81\x82\xFF", "\x82\xA0" + geta_932, 1},  // あ and a byte no UTF-8 text holds
  };
  for (const CountCase& c : cases) {
    CountedText counted = utf8_to_cp932_counted(c.utf8_text);
    EXPECT_EQ(counted.text, c.cp932_text) << c.utf8_text;
    EXPECT_EQ(counted.replaced, c.replaced) << c.utf8_text;
    EXPECT_EQ(utf8_to_cp932(c.utf8_text), c.cp932_text);
  }
}

TEST(SjisToJisCounted, Utf8CodePage) {
  CodePageScope scope(CodePage::utf8);
  std::string text = "\xE6\xBC\xA2" + emoji_utf8 + geta_utf8;  // 漢😀〓
  // Under the UTF-8 code page the text is first converted to code page 932: the emoji becomes 〓
  // and counts once, the typed 〓 does not, and both then appear as the same JIS bytes.
  JisConversion conversion = sjis_to_jis_counted(text, KanjiCode::none);
  EXPECT_EQ(conversion.outcome, 1);
  EXPECT_EQ(conversion.replaced, 1u);
  EXPECT_EQ(text, "\x1B$B4A\".\".\x1B(J");
  // Nothing converted, nothing counted.
  std::string ascii = "Report 3";
  // Outcome 0 means the text was left alone, and the count is then 0.
  conversion = sjis_to_jis_counted(ascii, KanjiCode::none);
  EXPECT_EQ(conversion.outcome, 0);
  EXPECT_EQ(conversion.replaced, 0u);
  EXPECT_EQ(ascii, "Report 3");
}

TEST(SjisToJisCounted, Cp932CodePageReplacesNothing) {
  // With code page 932 there is no UTF-8 step, so a 〓 already in the bytes is not a replacement.
  CodePageScope scope(CodePage::cp932);
  std::string text = "\x8A\xBF" + geta_932;  // 漢〓
  JisConversion conversion = sjis_to_jis_counted(text, KanjiCode::none);
  EXPECT_EQ(conversion.outcome, 1);
  EXPECT_EQ(conversion.replaced, 0u);
  EXPECT_EQ(text, "\x1B$B4A\".\x1B(J");
}

TEST(EncodeHeaderTextCounted, SubjectUnderBothCharsets) {
  CodePageScope scope(CodePage::utf8);
  std::string subject = "caf" + e_acute_utf8;
  // ISO-2022-JP has no code for é, so it becomes 〓 and counts once; the UTF-8 charset keeps it,
  // counting nothing.
  HeaderText jis = encode_header_text_counted(subject, Charset::iso2022jp);
  EXPECT_EQ(jis.text, "=?ISO-2022-JP?B?Y2FmGyRCIi4bKEo=?=");  // "caf", 〓
  EXPECT_EQ(jis.replaced, 1u);
  HeaderText utf8 = encode_header_text_counted(subject, Charset::utf8);
  EXPECT_EQ(utf8.text, "=?utf-8?B?Y2Fmw6k=?=");
  EXPECT_EQ(utf8.replaced, 0u);
  std::string same = subject;
  // The uncounted form rewrites the text in place and must give the same encoded word as the
  // counted form.
  encode_header_text(same, Charset::iso2022jp);
  EXPECT_EQ(same, jis.text);
}

}  // namespace
