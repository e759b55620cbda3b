#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace {

class CodePageTest : public testing::Test {
 protected:
  void TearDown() override { set_code_page(CodePage::cp932); }
};

}  // namespace

TEST_F(CodePageTest, CharacterLengthsFollowTheCodePage) {
  struct Case {
    CodePage code_page;
    const char* text;
    std::size_t length;
  };
  const Case cases[] = {
      {CodePage::cp932, "\x82\xA0", 2},  // あ
      {CodePage::cp932, "\x95\x5C", 2},  // 表: a trail byte that is a backslash
      {CodePage::cp932, "\x82\n", 1},    // a lead byte before a line end stands alone
      {CodePage::cp932, "\x82", 1},      // and so does one at the end
      {CodePage::cp932, "\xB1", 1},      // half-width katakana
      {CodePage::utf8, "\xE3\x81\x82", 3},
      {CodePage::utf8, "\xE3\x81", 1},  // cut short
      {CodePage::utf8, "a", 1},
  };
  for (const Case& c : cases) {
    set_code_page(c.code_page);
    EXPECT_EQ(character_length(c.text, std::char_traits<char>::length(c.text)), c.length) << c.text;
  }
}

TEST_F(CodePageTest, ConversionsKeepWhatFollowsAnUnreadableByte) {
  EXPECT_EQ(cp932_to_utf8("\x82\xA0\x95\x5C"), "あ表");
  EXPECT_EQ(cp932_to_utf8("\x82\nabc"), "\xEF\xBF\xBD\nabc");
  EXPECT_EQ(cp932_to_utf8(""), std::nullopt);
  EXPECT_EQ(utf8_to_cp932("あ表"), "\x82\xA0\x95\x5C");
  EXPECT_EQ(utf8_to_cp932("a\xF0\x9F\x98\x80z"),
            "a\x81\xAC"
            "z");  // no emoji in code page 932
}
