// Converts whole character sets and reads the result back with decoders that share nothing with
// the converter: the C library's ISO-2022-JP and code page 932 tables.
#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

#include "code_page_scope.h"
#include "encoding/jis.h"
#include "platform/codepage.h"

namespace {

// The whole text through iconv; no result when any byte is refused.
std::optional<std::string> iconv_strict(const char* to, const char* from, std::string_view text) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(text.size() * 4 + 16, '\0');
  char* in_ptr = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char* out_ptr = out.data();
  std::size_t out_left = out.size();
  std::size_t rc = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1) || in_left != 0) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

bool is_sjis_lead(int byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0);
}

// Every double-byte code of the given leads that `valid` accepts, in code order.
template <typename Valid>
std::vector<std::string> double_byte_codes(int first_lead, int last_lead, Valid valid) {
  std::vector<std::string> codes;
  for (int lead = first_lead; lead <= last_lead; ++lead) {
    if (!is_sjis_lead(lead)) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      std::string code{static_cast<char>(lead), static_cast<char>(trail)};
      if (valid(code)) codes.push_back(code);
    }
  }
  return codes;
}

// Lines of a few characters each with ASCII between them, as a body would hold them. No "\" or
// "~": after ESC "(J" those are the yen sign and the overline.
std::string corpus_text(const std::vector<std::string>& characters, std::string_view between) {
  std::string text;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    text += characters[i];
    if (i % 7 == 6) text += between;
    if (i % 31 == 30) text += "\r\n";
  }
  return text;
}

// Reads ISO-2022-JP as this converter writes it back into Shift_JIS bytes: the escape and shift
// framing, and the standard JIS X 0208 to Shift_JIS arithmetic.
std::string jis_to_sjis(std::string_view text) {
  enum class Mode { roman, kanji, kana } mode = Mode::roman;
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    auto byte = static_cast<unsigned char>(text[at]);
    if (text.substr(at, 3) == "\x1B$B") {
      mode = Mode::kanji;
      at += 2;
    } else if (text.substr(at, 3) == "\x1B(J" || text.substr(at, 3) == "\x1B(B") {
      mode = Mode::roman;
      at += 2;
    } else if (byte == 0x0E) {
      mode = Mode::kana;
    } else if (byte == 0x0F) {
      mode = Mode::roman;
    } else if (mode == Mode::kana) {
      out += static_cast<char>(byte + 0x80);
    } else if (mode == Mode::kanji && byte >= 0x21 && at + 1 < text.size()) {
      unsigned first = byte;
      unsigned second = static_cast<unsigned char>(text[++at]);
      if (first > 0x7E || second < 0x21 || second > 0x7E) return "not a JIS X 0208 code";
      unsigned lead = ((first + 1) >> 1) + (first <= 0x5E ? 0x70 : 0xB0);
      unsigned trail = first % 2 == 0 ? second + 0x7E : second + (second >= 0x60 ? 0x20 : 0x1F);
      out += static_cast<char>(lead);
      out += static_cast<char>(trail);
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

bool all_seven_bit(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

TEST(JisRoundTrip, JisX0208ThroughTheLibraryDecoder) {
  CodePageScope scope(CodePage::cp932);
  std::vector<std::string> characters = double_byte_codes(0x81, 0xEF, [](const std::string& code) {
    return iconv_strict("UTF-8", "SHIFT_JIS", code).has_value();
  });
  ASSERT_EQ(characters.size(), 6879u);  // every character of JIS X 0208
  std::string input = corpus_text(characters, " Re: [1/2] abc-xyz. ");
  std::string text = input;
  ASSERT_EQ(sjis_to_jis(text, KanjiCode::none), 1);
  EXPECT_TRUE(all_seven_bit(text));
  std::optional<std::string> decoded = iconv_strict("UTF-8", "ISO-2022-JP", text);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, iconv_strict("UTF-8", "SHIFT_JIS", input).value());
}

TEST(JisRoundTrip, CodePage932WithNecAndIbmCharacters) {
  CodePageScope scope(CodePage::cp932);
  auto valid_in_932 = [](const std::string& code) {
    std::optional<std::string> utf8 = cp932_to_utf8(code);
    return utf8 && *utf8 != "\xEF\xBF\xBD";
  };
  // Leads 0xF0-0xF9 (user-defined characters) have no JIS X 0208 code to go to.
  std::vector<std::string> characters = double_byte_codes(0x81, 0xEF, valid_in_932);
  std::vector<std::string> ibm = double_byte_codes(0xFA, 0xFC, valid_in_932);
  ASSERT_EQ(ibm.size(), 388u);  // 0xFA40-0xFC4B
  characters.insert(characters.end(), ibm.begin(), ibm.end());
  for (int kana = 0xA1; kana <= 0xDF; kana += 5) characters.push_back(std::string(1, kana));
  ASSERT_GT(characters.size(), 7700u);

  std::string input = corpus_text(characters, " ok\xB1\xB2 ");
  std::string text = input;
  ASSERT_EQ(sjis_to_jis(text, KanjiCode::none), 1);
  EXPECT_TRUE(all_seven_bit(text));
  std::optional<std::string> expected = cp932_to_utf8(input);
  std::optional<std::string> decoded = cp932_to_utf8(jis_to_sjis(text));
  ASSERT_TRUE(decoded && expected);
  EXPECT_EQ(*decoded, *expected);
}

}  // namespace
