/*
 * Tests cut_text, which splits a text into pieces within a byte limit while respecting the
 * charset, and append_piece, which rebuilds the bytes of one piece. For ISO-2022-JP a cut inside a
 * shift closes it on the piece and reopens it with the same designation on the next; for UTF-8 no
 * character is split. Each case lists the exact bytes every piece must hold.
 */
#include "encoding/text_cut.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds a name for failure messages, the input text, its charset, the cut rule of byte limit and
// leading-dot flag, and the expected pieces.
struct CutCase {
  std::string name;
  std::string text;
  Charset charset;
  CutRule rule;
  std::vector<std::string> pieces;
};

// Rebuilds each piece with append_piece, which may add closing and reopening escapes, and checks
// that the rebuilt length equals piece.size(), so the size reported by cut_text must count those
// added bytes too.
std::vector<std::string> cut_pieces(const CutCase& c) {
  std::vector<std::string> pieces;
  for (const TextPiece& piece : cut_text(c.text, c.charset, c.rule)) {
    std::string bytes;
    append_piece(bytes, c.text, piece);
    EXPECT_EQ(bytes.size(), piece.size());
    pieces.push_back(bytes);
  }
  return pieces;
}

// Small limits show every byte of a cut. "$\"" is あ in JIS X 0208.
TEST(CutText, PiecesAtSmallLimits) {
  const std::string a10 = "$\"$\"$\"$\"$\"$\"$\"$\"$\"$\"";
  // With a limit of 16, a cut kanji piece holds ESC $B (3 bytes), five of the two-byte あ (10
  // bytes) and ESC (J (3 bytes): 16 in all, so a10 of 20 bytes splits into two pieces of five
  // characters.
  const std::vector<CutCase> cases = {
      {"fits: unchanged, even with a shift left open",
       "\x1B$B$\"$\"",
       Charset::iso2022jp,
       {16, false},
       {"\x1B$B$\"$\""}},
      {"kanji cut: closed with ESC (J, reopened with ESC $B",
       "\x1B$B" + a10 + "\x1B(J",
       Charset::iso2022jp,
       {16, false},
       {"\x1B$B$\"$\"$\"$\"$\"\x1B(J", "\x1B$B$\"$\"$\"$\"$\"\x1B(J"}},
      {"the older designation ESC $@ is reopened as written",
       "\x1B$@" + a10 + "\x1B(B",
       Charset::iso2022jp,
       {16, false},
       {"\x1B$@$\"$\"$\"$\"$\"\x1B(J", "\x1B$@$\"$\"$\"$\"$\"\x1B(B"}},
      {"SO text: closed with SI, reopened with SO",
       "\x0E" + std::string(20, '1') + "\x0F",
       Charset::iso2022jp,
       {16, false},
       {"\x0E" + std::string(14, '1') + "\x0F", "\x0E" + std::string(6, '1') + "\x0F"}},
      {"an opening escape goes to the next piece",
       std::string(13, 'x') + "\x1B$B$\"\x1B(J",
       Charset::iso2022jp,
       {16, false},
       {std::string(13, 'x'), "\x1B$B$\"\x1B(J"}},
      {"a closing escape stays on the piece",
       "\x1B$B$\"$\"$\"$\"$\"\x1B(Jabc",
       Charset::iso2022jp,
       {16, false},
       {"\x1B$B$\"$\"$\"$\"$\"\x1B(J", "abc"}},
      {"kanji to katakana: the cut falls where both are closed",
       "\x1B$B$\"$\"$\"$\"$\"\x1B(J\x0E"
       "12\x0F",
       Charset::iso2022jp,
       {16, false},
       {"\x1B$B$\"$\"$\"$\"$\"\x1B(J",
        "\x0E"
        "12\x0F"}},
      {"an ESC that starts no sequence is a character",
       std::string(15, 'x') + "\x1B",
       Charset::iso2022jp,
       {15, false},
       {std::string(15, 'x'), "\x1B"}},
      {"UTF-8: whole characters",
       "\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82",
       Charset::utf8,
       {16, false},
       {"\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82", "\xE3\x81\x82"}},
      {"UTF-8: a stray continuation byte is cut like a character",
       std::string(15, 'x') + "\x82\x82",
       Charset::utf8,
       {16, false},
       {std::string(15, 'x') + "\x82", "\x82"}},
      {"a piece that starts with a dot is a byte shorter",
       "." + std::string(20, 'x'),
       Charset::utf8,
       {16, true},
       {"." + std::string(14, 'x'), std::string(6, 'x')}},
  };
  for (const CutCase& c : cases) EXPECT_EQ(cut_pieces(c), c.pieces) << c.name;
}

}  // namespace
