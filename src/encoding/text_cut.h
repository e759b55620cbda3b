// Cutting converted text (ISO-2022-JP with its escapes and SO/SI, or UTF-8) into pieces of bounded
// length at character boundaries, each piece decodable on its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/charset.h"

// A few bytes that switch an ISO-2022-JP decoder's state.
struct ShiftBytes {
  char bytes[8];
  std::size_t size;
  std::string_view view() const { return {bytes, size}; }
};

// One piece: `reopen` (the designation, then SO, that the piece starts in), the text's bytes
// [begin, end), and `close` (SI, then ESC "(J") that leaves the piece in ASCII. Both are empty in
// UTF-8 and wherever the cut falls in ASCII; the last piece never gets a close, so it ends as the
// text does.
struct TextPiece {
  ShiftBytes reopen;
  std::size_t begin, end;
  ShiftBytes close;
  std::size_t size() const { return reopen.size + (end - begin) + close.size; }
};

struct CutRule {
  std::size_t limit;  // longest piece, reopen and close included; at least 16
  bool dot_stuffed;   // a piece that starts with "." gets one more on the wire and so a byte less
};

// The pieces of `text` in order. A text that fits comes back as one piece with nothing added.
// Otherwise every piece, with its reopen and close bytes, fits the rule; a cut never falls inside
// a character or an escape sequence, and where escapes stand at a cut it is placed so that the
// piece ends in ASCII if it can. The text is taken to start in ASCII. In ISO-2022-JP a byte pair
// 0x21-0x7E is one character while JIS X 0208 (ESC "$B", "$@", "$(D") is designated, SO text goes
// byte by byte, ESC "(B" and ESC "(J" both count as ASCII, and another designation (ESC "(I") is
// reopened as it was written. Linear in the text's length.
std::vector<TextPiece> cut_text(std::string_view text, Charset charset, const CutRule& rule);

// Appends reopen, the piece's bytes of `text` and close.
void append_piece(std::string& out, std::string_view text, const TextPiece& piece);
