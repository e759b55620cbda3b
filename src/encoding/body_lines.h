// Body lines cut to the length SMTP allows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/charset.h"

// Longest line on the wire, CR LF not counted (RFC 5321 4.5.3.1.6).
inline constexpr std::size_t longest_wire_line = 998;

// Body text as it goes out before dot-stuffing: ISO-2022-JP as sjis_to_jis writes it (escapes,
// SO/SI for half-width katakana), or UTF-8 / 8bit text. Lines end in CR LF, or in a lone CR or LF
// (which dot-stuffing writes as CR LF); each line end is kept as it is. A line that would be
// longer than longest_wire_line after dot-stuffing (a "." at its start doubled) is cut into
// several lines joined by CR LF, at character boundaries: in ISO-2022-JP each cut returns to ASCII
// first (ESC "(J" or SI, as the converter does at a line end) and the next line shifts again
// (ESC "$B" or SO), so every line decodes on its own. Every line starts in ASCII. Lines that fit
// come back unchanged, so a text whose lines all fit is returned as it is. Works on one line, a
// line with its end, or a whole text alike, in time linear in its length; the caller may pass a
// body line by line.
std::string break_long_lines(std::string_view text, Charset charset);
