// Shift_JIS (code page 932) to ISO-2022-JP.
#pragma once

#include <cstddef>
#include <string>

enum class KanjiCode { none = 0, sjis = 1, euc = 2, jis = 3, ascii = 4, sjis_or_euc = 5 };

// Converts the text in place (under a UTF-8 code page the text is first turned into code page
// 932, a character it lacks becoming U+3013). Returns -1 when it looks binary (left unchanged), 0
// when the detection gives target_code or ascii (unchanged), 1 when it was converted. Body text
// passes none, header text jis. Kanji go out between ESC "$B" and ESC "(J", half-width katakana
// between SO and SI, and no shift state is left open at the end or before a line end (unless a
// lead byte stands right before it). Every byte of the text counts, zero bytes included.
int sjis_to_jis(std::string& text, KanjiCode target_code);

struct JisConversion {
  int outcome;           // as sjis_to_jis returns it
  std::size_t replaced;  // characters that became U+3013 in the converted text; 0 unless outcome 1
};
// As sjis_to_jis, also saying how many characters of a UTF-8 code page text code page 932 (and so
// ISO-2022-JP) could not carry. A U+3013 typed in the text is not counted; under code page 932
// nothing is replaced.
JisConversion sjis_to_jis_counted(std::string& text, KanjiCode target_code);

// True when more than one byte in 32 of the first 1024 is a control code that text never holds.
bool looks_binary(const unsigned char* text, std::size_t length);

// Guesses the Japanese encoding of the text: ascii when it holds none, jis at the first
// ISO-2022-JP escape, sjis or euc when a byte pair settles it, sjis_or_euc when only pairs valid
// in both were seen.
KanjiCode detect_kanji_code(const unsigned char* text, std::size_t length);
// The second stage, over at most the first 1024 bytes of what follows a pair of two bytes in
// 0xA1-0xDF: sjis, jis, or euc (also when the text runs out).
KanjiCode detect_kanji_code_tail(const unsigned char* text, std::size_t length);

struct JisPair {
  unsigned char first, second;
};
// The JIS X 0208 code of a Shift_JIS pair (arithmetic modulo 256, no validity check). IBM
// extended characters (0xFA40-0xFC4B) are first moved to the code page's NEC-selected IBM rows or
// NEC special characters that stand for the same characters.
JisPair sjis_pair_to_jis(unsigned char lead, unsigned char trail);
