// Shift_JIS (code page 932) to ISO-2022-JP.
#pragma once

#include <cstddef>
#include <string>

enum class KanjiCode { none = 0, sjis = 1, euc = 2, jis = 3, ascii = 4, sjis_or_euc = 5 };

// Converts the text in place (under a UTF-8 code page the text is first turned into code page
// 932). Returns -1 when it looks binary (left unchanged), 0 when the detection gives target_code
// or ascii (unchanged), 1 when it was converted. Body text passes none, header text jis.
int sjis_to_jis(std::string& text, KanjiCode target_code);

bool looks_binary(const unsigned char* text, std::size_t length);
KanjiCode detect_kanji_code(const unsigned char* text, std::size_t length);
KanjiCode detect_kanji_code_tail(const unsigned char* text, std::size_t length);

struct JisPair {
  unsigned char first, second;
};
JisPair sjis_pair_to_jis(unsigned char lead, unsigned char trail);
