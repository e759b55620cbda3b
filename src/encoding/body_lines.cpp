/*
 * Cuts body lines that would pass the SMTP line limit after dot-stuffing. Every other line and
 * every line end passes through untouched. The cutting at character boundaries, with its
 * ISO-2022-JP shifts, is done by cut_text and append_piece.
 */
#include "encoding/body_lines.h"

#include <vector>

#include "encoding/text_cut.h"

namespace {

bool fits(std::string_view line) {
  // A leading dot costs one more byte because dot-stuffing doubles it. A 998-byte line that starts
  // with '.' therefore does not fit.
  return line.size() + (line.starts_with('.') ? 1 : 0) <= longest_wire_line;
}

void append_cut_line(std::string& out, std::string_view line, Charset charset) {
  std::vector<TextPiece> pieces = cut_text(line, charset, {longest_wire_line, true});
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i != 0) out += "\r\n";
    append_piece(out, line, pieces[i]);
  }
}

// The next CR or LF at or after `from`, or the text's end.
std::size_t line_end(std::string_view text, std::size_t from) {
  while (from < text.size() && text[from] != '\r' && text[from] != '\n') ++from;
  return from;
}

}  // namespace

std::string break_long_lines(std::string_view text, Charset charset) {
  std::string out;
  out.reserve(text.size() + text.size() / 64);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = line_end(text, at);
    std::string_view line = text.substr(at, end - at);
    if (fits(line)) {
      out.append(line);
    } else {
      append_cut_line(out, line, charset);
    }
    std::size_t line_end = end;
    if (line_end < text.size()) {
      // A CR LF pair is copied as one line end; a lone CR or LF is copied as a single byte.
      line_end += text.compare(line_end, 2, "\r\n") == 0 ? 2 : 1;
    }
    out.append(text.substr(end, line_end - end));
    at = line_end;
  }
  return out;
}
