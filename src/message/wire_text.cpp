/*
 * Prepares body text for DATA and passes texts to the connection's buffered send_text.
 */
#include "message/wire_text.h"

#include "net/line_io.h"

std::string dot_stuff(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  bool line_start = true;
  for (std::size_t at = 0; at < text.size(); ++at) {
    char c = text[at];
    if (line_start && c == '.') out.push_back('.');
    line_start = c == '\r' || c == '\n';
    if (!line_start) {
      out.push_back(c);
      continue;
    }
    out += "\r\n";
    // A CR LF pair counts as one line end, so "a\r\n.b" becomes "a\r\n..b" rather than gaining a
    // doubled line end.
    if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
  }
  return out;
}

void send_body_text(Connection& connection, std::string_view text) {
  send_text(connection, dot_stuff(text));
}

void send_pieces(Connection& connection, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) send_text(connection, piece);
}
