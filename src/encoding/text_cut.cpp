/*
 * Cuts text into pieces within a limit by walking it one token at a time: a UTF-8 sequence, or in
 * ISO-2022-JP an escape, SO/SI or character. For ISO-2022-JP, a JisState tracks the decoder. The
 * open piece remembers where it may still end: after its last character, or at a later point where
 * the state is back to ASCII. When a token does not fit, choose_cut picks that point, the piece
 * gets close bytes for the state there, and the next piece opens with the reopen bytes for the
 * same state. append_piece writes a piece out in that order.
 */
#include "encoding/text_cut.h"

#include <algorithm>

namespace {

constexpr unsigned char escape = 0x1B;
constexpr unsigned char shift_out = 0x0E;
constexpr unsigned char shift_in = 0x0F;
constexpr std::size_t none = static_cast<std::size_t>(-1);
// The sequence the converter returns with at a line end.
constexpr std::string_view to_roman = "\x1B(J";

// Fits both callers: a designation is at most 4 bytes (ESC, two intermediates, final) plus SO
// gives 5, and a close is SI plus 3.
ShiftBytes shift_bytes(std::string_view first, std::string_view second) {
  ShiftBytes shift{};
  std::copy(first.begin(), first.end(), shift.bytes);
  std::copy(second.begin(), second.end(), shift.bytes + first.size());
  shift.size = first.size() + second.size();
  return shift;
}

// The decoder's state: G0 (empty designation for ASCII and JIS X 0201 Roman) and shift-out.
struct JisState {
  ShiftBytes designation{};
  bool two_byte = false;
  bool shifted_out = false;

  // True when nothing needs reopening or closing at this point.
  bool roman() const { return designation.size == 0 && !shifted_out; }
  ShiftBytes reopen() const { return shift_bytes(designation.view(), shifted_out ? "\x0E" : ""); }
  // For example, a designation kept while shifted out costs 1 + 3 = 4 bytes to close.
  std::size_t close_size() const {
    return (shifted_out ? 1 : 0) + (designation.size != 0 ? to_roman.size() : 0);
  }
  ShiftBytes close() const {
    return shift_bytes(shifted_out ? "\x0F" : "", designation.size != 0 ? to_roman : "");
  }
};

// length is in bytes. character is false for SO, SI and escape sequences, which change the state
// but are not a place to cut after.
struct Token {
  std::size_t length;
  bool character;
};

bool is_jis_byte(unsigned char byte) {
  return byte >= 0x21 && byte <= 0x7E;
}

// ESC, at most two intermediates (0x20-0x2F) and a final byte (0x30-0x7E); 0 when malformed.
std::size_t escape_length(std::string_view text, std::size_t at) {
  // For ESC "$B": end moves past the intermediate '$' to the 'B', which is a valid final, so the
  // length is 3. A sequence cut off by the text's end gives 0.
  std::size_t end = at + 1;
  while (end < text.size() && end - at <= 2 && text[end] >= 0x20 && text[end] <= 0x2F) ++end;
  if (end >= text.size()) return 0;
  if (text[end] < 0x30 || text[end] > 0x7E) return 0;
  return end + 1 - at;
}

void designate(JisState& state, std::string_view sequence) {
  std::string_view rest = sequence.substr(1);
  // "(B" and "(J" both clear the designation because both mean ASCII. Any other one-byte set such
  // as "(I" is kept verbatim so that it can be reopened; "$B", "$@" and "$(D" mark two-byte text.
  if (rest == "(B" || rest == "(J") {
    state.designation = {};
    state.two_byte = false;
  } else if (rest.size() == 2 && rest[0] == '(') {
    state.designation = shift_bytes(sequence, "");
    state.two_byte = false;
  } else if ((rest.size() == 2 && rest[0] == '$') || rest.starts_with("$(")) {
    state.designation = shift_bytes(sequence, "");
    state.two_byte = true;
  }
  // Anything else (a G1 or G2 designation) leaves G0 as it is.
}

Token next_jis_token(std::string_view text, std::size_t at, JisState& state) {
  auto byte = static_cast<unsigned char>(text[at]);
  if (byte == shift_out || byte == shift_in) {
    state.shifted_out = byte == shift_out;
    return {1, false};
  }
  if (byte == escape) {
    if (std::size_t length = escape_length(text, at); length != 0) {
      designate(state, text.substr(at, length));
      return {length, false};
    }
    // A malformed ESC is taken as a one-byte character, so the walk still moves on.
    return {1, true};
  }
  // A pair is taken only while a two-byte set is designated, SO is off and both bytes are
  // 0x21-0x7E. Anything else, such as a line end, goes one byte at a time.
  bool pair = !state.shifted_out && state.two_byte && is_jis_byte(byte) && at + 1 < text.size() &&
              is_jis_byte(static_cast<unsigned char>(text[at + 1]));
  return {pair ? 2u : 1u, true};
}

Token next_utf8_token(std::string_view text, std::size_t at) {
  auto lead = static_cast<unsigned char>(text[at]);
  // Stray continuation bytes (0x80-0xBF), truncated sequences and bad continuations all count as
  // one byte, so each cut still falls somewhere.
  std::size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (at + want > text.size()) return {1, true};
  for (std::size_t i = 1; i < want; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return {1, true};
  }
  return {want, true};
}

// The piece being built, and where it may end: after its last character, or at the latest point
// after that where the state is ASCII (so that escapes returning to ASCII stay on this piece).
struct OpenPiece {
  ShiftBytes reopen{};
  std::size_t begin = 0;
  std::size_t size = 0;
  // The rule's limit less one when the piece's first wire byte is '.'.
  std::size_t limit = 0;
  // none until the piece holds a character.
  std::size_t last_character_end = none;
  JisState state_after_character;
  // Reset to none whenever a character leaves the state outside ASCII.
  std::size_t roman_end = none;
};

OpenPiece open_piece(std::string_view text, std::size_t begin, const JisState& state,
                     const CutRule& rule) {
  OpenPiece piece;
  piece.reopen = state.reopen();
  piece.begin = begin;
  piece.size = piece.reopen.size;
  // A reopened piece begins with its ESC or SO byte, so only a piece without reopen bytes can
  // start with the text's '.'.
  char first = piece.reopen.size != 0 ? piece.reopen.bytes[0] : text[begin];
  piece.limit = rule.limit - (rule.dot_stuffed && first == '.' ? 1 : 0);
  return piece;
}

struct Cut {
  std::size_t at;
  JisState state;
};

// Where the open piece ends when the token at `at` (state before it `before`) does not fit.
Cut choose_cut(const OpenPiece& piece, std::size_t at, const JisState& before) {
  // Preferred cut: the state there is ASCII, so the close is empty and the next piece opens with
  // no reopen bytes.
  if (piece.roman_end != none) return {piece.roman_end, JisState{}};
  if (piece.last_character_end != none) {
    return {piece.last_character_end, piece.state_after_character};
  }
  // No character yet, only state-changing tokens: the cut goes before this token with the state it
  // found, and the next piece's reopen reproduces that state.
  return {at, before};
}

}  // namespace

std::vector<TextPiece> cut_text(std::string_view text, Charset charset, const CutRule& rule) {
  std::size_t whole_limit = rule.limit - (rule.dot_stuffed && text.starts_with('.') ? 1 : 0);
  // The single piece's reopen and close are value-initialized, so both have size 0.
  if (text.size() <= whole_limit) return {TextPiece{{}, 0, text.size(), {}}};
  std::vector<TextPiece> pieces;
  JisState state;
  OpenPiece piece = open_piece(text, 0, state, rule);
  std::size_t at = 0;
  while (at < text.size()) {
    // Kept because next_jis_token changes state in place, and choose_cut may need the state before
    // this token.
    JisState before = state;
    Token token =
        charset == Charset::utf8 ? next_utf8_token(text, at) : next_jis_token(text, at, state);
    // The first token of a piece is always taken, even if it is too long, so each piece advances.
    bool empty = at == piece.begin;
    // The close for the state after this token is counted because the piece may have to end right
    // here. For example, size 10 plus a 2-byte pair plus a 4-byte close makes 16, which fits a
    // limit of 16.
    if (piece.size + token.length + state.close_size() <= piece.limit || empty) {
      piece.size += token.length;
      at += token.length;
      if (token.character) {
        piece.last_character_end = at;
        piece.state_after_character = state;
        piece.roman_end = state.roman() ? at : none;
      } else if (state.roman() && piece.last_character_end != none) {
        piece.roman_end = at;
      }
      continue;
    }
    Cut cut = choose_cut(piece, at, before);
    pieces.push_back(TextPiece{piece.reopen, piece.begin, cut.at, cut.state.close()});
    // The walk restarts at the cut, so tokens read past it are read again for the next piece.
    state = cut.state;
    at = cut.at;
    piece = open_piece(text, at, state, rule);
  }
  // The last piece keeps the text's own ending and gets no close.
  pieces.push_back(TextPiece{piece.reopen, piece.begin, text.size(), {}});
  return pieces;
}

void append_piece(std::string& out, std::string_view text, const TextPiece& piece) {
  out.append(piece.reopen.view());
  out.append(text.substr(piece.begin, piece.end - piece.begin));
  out.append(piece.close.view());
}
