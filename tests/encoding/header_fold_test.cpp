/*
 * Tests fold_header_text, which cuts header values longer than longest_header_line into
 * continuation lines that start with a blank, and encode_header_words. The folded text is checked
 * with the independent decoders of decode_text.h. `before` and `after` count the octets that sit
 * before the value on its first line and after it on its last line.
 */
#include "encoding/header_fold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_page_scope.h"
#include "decode_text.h"
#include "encoding/header_word.h"

namespace {

std::string repeated(std::string_view unit, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += unit;
  return text;
}

// Every line within the limit, `before` and `after` counted on the first and last.
void expect_lines_fit(const std::string& folded, std::size_t before, std::size_t after) {
  std::vector<std::string> lines = split_crlf(folded);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The first line also carries `before` and the last carries `after`; a single line carries
    // both.
    std::size_t size =
        lines[i].size() + (i == 0 ? before : 0) + (i + 1 == lines.size() ? after : 0);
    EXPECT_LE(size, longest_header_line) << "line " << i;
    if (i != 0) {
      EXPECT_TRUE(lines[i].starts_with(' ')) << "line " << i;
    }
  }
}

TEST(EncodeHeaderWords, OneWordWhenItFits) {
  // Text whose encoded word fits comes back as that one word.
  EXPECT_EQ(encode_header_words("\x1B$B;3ED\x1B(J", Charset::iso2022jp),
            encode_header_word("\x1B$B;3ED\x1B(J", Charset::iso2022jp));
  // Empty input still gives an encoded word, with an empty payload.
  EXPECT_EQ(encode_header_words("", Charset::utf8),
            "=?utf-8?B?"
            "?=");
}

struct SubjectCase {
  Charset charset;
  std::string utf8_text;
  std::size_t before;
  std::size_t after;
};

// Subjects and file names as encode_header_text makes them, too long for one line.
TEST(FoldHeaderText, LongEncodedWordsAreCutIntoWordsThatDecodeAlone) {
  const std::string kanji = "\xE6\xBC\xA2";  // 漢
  const std::string kana = "\xEF\xBD\xB1";   // ｱ
  const std::vector<SubjectCase> cases = {
      {Charset::iso2022jp, repeated(kanji, 800), 9, 0},
      {Charset::utf8, repeated(kanji, 800), 9, 0},
      {Charset::iso2022jp, repeated("a" + kanji + kana, 400), 9, 0},
      {Charset::utf8, repeated(kanji, 400) + ".pdf", 11, 1},
  };
  CodePageScope scope(CodePage::utf8);
  for (const SubjectCase& c : cases) {
    std::string word = c.utf8_text;
    encode_header_text(word, c.charset);
    // Each case must really exceed a line, or the fold would not be exercised.
    ASSERT_GT(word.size() + c.before, longest_header_line);
    std::string folded = fold_header_text(word, c.before, c.after, c.charset);
    expect_lines_fit(folded, c.before, c.after);
    for (const std::string& line : split_crlf(folded)) {
      // Without its leading blank, each line must be one complete encoded word that parses alone.
      std::string_view unblanked = std::string_view(line).substr(line.starts_with(' ') ? 1 : 0);
      EXPECT_LE(unblanked.size(), longest_encoded_word);
      EXPECT_TRUE(parse_encoded_word(unblanked).has_value()) << line;
    }
    // Decoding each word separately must give back the text, so cuts fall between characters and
    // each ISO-2022-JP word ends in ASCII; decode_header_text rejects any word that does not.
    EXPECT_EQ(decode_header_text(folded), c.utf8_text);
  }
}

TEST(FoldHeaderText, WhatFitsIsUnchanged) {
  CodePageScope scope(CodePage::utf8);
  std::string subject = repeated("\xE6\xBC\xA2", 200);
  encode_header_text(subject, Charset::iso2022jp);  // one word of 562 characters
  EXPECT_EQ(fold_header_text(subject, 9, 0, Charset::iso2022jp), subject);
  // 9 + 989 octets still fit on one line, so plain text right at the limit is kept.
  std::string plain(989, 'x');
  EXPECT_EQ(fold_header_text(plain, 9, 0, Charset::iso2022jp), plain);
  // Already folded text whose lines fit is returned unchanged.
  std::string folded = "=?utf-8?B?5bGx?=\r\n =?utf-8?B?5bGx?=";
  EXPECT_EQ(fold_header_text(folded, 9, 0, Charset::utf8), folded);
  EXPECT_EQ(fold_header_text("", 9, 0, Charset::utf8), "");
}

TEST(FoldHeaderText, PlainTextIsFoldedAtItsBlanks) {
  std::string text = repeated("word ", 300) + "end";
  std::string folded = fold_header_text(text, 9, 0, Charset::iso2022jp);
  EXPECT_NE(folded, text);
  expect_lines_fit(folded, 9, 0);
  std::string unfolded;
  for (const std::string& line : split_crlf(folded)) unfolded += line;
  // Removing only the CRLFs restores the text, so each fold goes before an existing blank, which
  // then starts the next line.
  EXPECT_EQ(unfolded, text);
  // The first line is filled: 9 + 989 octets, and " word" more would not fit.
  EXPECT_EQ(split_crlf(folded)[0].size(), 989u);
}

TEST(FoldHeaderText, PlainWordsTooLongForALineBecomeWords) {
  std::string first(1500, 'a');
  std::string second(1200, 'b');
  for (Charset charset : {Charset::iso2022jp, Charset::utf8}) {
    std::string folded = fold_header_text("x " + first + " " + second + " y", 9, 0, charset);
    expect_lines_fit(folded, 9, 0);
    // The blank between the two long words survives the readers' dropping of blanks between words.
    EXPECT_EQ(decode_header_text(folded), "x " + first + " " + second + " y");
  }
}

TEST(FoldHeaderText, CountsTheClosingQuote) {
  // ` filename="` and the name's closing quote on its last line.
  std::string name(987, 'n');
  // 11 + 987 octets fit, but the closing quote counted by `after` makes 999, so the name must be
  // folded; with an `after` of 0 it stays whole.
  std::string folded = fold_header_text(name, 11, 1, Charset::utf8);
  expect_lines_fit(folded, 11, 1);
  EXPECT_EQ(decode_header_text(folded), name);
  EXPECT_EQ(fold_header_text(name, 11, 0, Charset::utf8), name);
}

}  // namespace
