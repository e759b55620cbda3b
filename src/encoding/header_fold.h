// Encoded words of bounded length, and header fields folded to the line limit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/charset.h"

// Longest header line, CR LF not counted.
inline constexpr std::size_t longest_header_line = 998;
// Longest encoded word (RFC 2047).
inline constexpr std::size_t longest_encoded_word = 75;

// Already converted bytes (ISO-2022-JP as sjis_to_jis writes it, or UTF-8) as "B" encoded words of
// at most longest_encoded_word characters each, joined by CR LF SP. The bytes are cut at character
// boundaries; each ISO-2022-JP word starts and ends in ASCII (ESC "(J" before a cut in JIS X 0208,
// ESC "$B" again after it; SI and SO likewise). Bytes that fit one word give exactly
// encode_header_word's word. Empty bytes give one empty word.
std::string encode_header_words(std::string_view bytes, Charset charset);

// Folds the text of one header field (the subject or an attachment name in the form
// encode_header_text gives, or a text already holding CR LF SP folds) so that no line exceeds
// longest_header_line. `before` counts the octets that precede the text on its first line
// ("Subject: " is 9, ` filename="` is 11), `after` those that follow it on its last line (a
// closing quote). When every line already fits the text comes back unchanged. Otherwise:
// - a word (a run without blanks) too long for a line of its own is cut: an encoded word
//   ("=?ISO-2022-JP?B?" or "=?utf-8?B?") into encode_header_words' words, any other word, as
//   bytes of `charset`, into encoded words of that charset; the words of a cut go one to a line;
// - a CR LF is put before the blank in front of a word that does not fit on the current line, so
//   unfolding gives the text back.
// Nothing is inserted where the text has no blank, so the first word must fit after `before`:
// before + after + longest_encoded_word <= longest_header_line keeps every line within the limit.
std::string fold_header_text(std::string_view text, std::size_t before, std::size_t after,
                             Charset charset);
