/*
 * Rewrites the display name of an address text into its header form and leaves the address itself
 * as typed. address_header_form finds the name before the bracketed address and passes it to
 * display_name_header_form. That function leaves the name as it is, quotes it, or converts it and
 * writes it as encoded words. Quoted strings are walked one whole character at a time through
 * character_length, so that a trail byte cannot pass for a quote or a backslash.
 */
#include "encoding/address_header.h"

#include <algorithm>
#include <optional>
#include <string>

#include "encoding/header_fold.h"
#include "encoding/jis.h"
#include "encoding/utf8.h"
#include "platform/codepage.h"

namespace {

constexpr std::string_view specials = "()<>[]:;@\\,.\"";
constexpr std::string_view blanks = " \t";

// An ESC counts as well as high bytes, since a name holding an ISO-2022-JP escape sequence cannot
// be sent as plain ASCII.
bool needs_encoding(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || byte == 0x1B;
  });
}

std::size_t character_at(std::string_view text, std::size_t at) {
  return character_length(text.data() + at, text.size() - at);
}

// The end of the quoted string that starts at `open` (one past its closing quote), or npos. Steps
// over whole characters: a code page 932 trail byte may be a backslash.
std::size_t quoted_string_end(std::string_view text, std::size_t open) {
  for (std::size_t at = open + 1; at < text.size(); at += character_at(text, at)) {
    if (text[at] == '\\') {
      // A backslash escapes the next character, so an escaped quote does not close the string. A
      // backslash at the very end leaves the string unclosed (npos).
      ++at;
      if (at == text.size()) break;
    } else if (text[at] == '"') {
      return at + 1;
    }
  }
  return std::string_view::npos;
}

bool is_quoted_string(std::string_view name) {
  // Only a quote that closes at the text's last character counts. `"a" b` closes earlier and is
  // therefore quoted again as other ASCII.
  return name.starts_with('"') && quoted_string_end(name, 0) == name.size();
}

std::string unquote(std::string_view quoted) {
  std::string_view inside = quoted.substr(1, quoted.size() - 2);
  std::string text;
  for (std::size_t at = 0; at < inside.size();) {
    // Drops each escaping backslash. A backslash that is the last character inside the quotes has
    // nothing to escape and is kept.
    if (inside[at] == '\\' && at + 1 < inside.size()) ++at;
    std::size_t length = character_at(inside, at);
    text.append(inside.substr(at, length));
    at += length;
  }
  return text;
}

std::string quote(std::string_view name) {
  std::string text = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') text += '\\';
    text += c;
  }
  return text + "\"";
}

HeaderText encoded_name(std::string text, Charset charset) {
  if (charset == Charset::utf8) {
    std::optional<std::string> utf8 = sjis_to_utf8(text);  // text is never empty here
    return {encode_header_words(*utf8, Charset::utf8), 0};
  }
  std::size_t replaced = sjis_to_jis_counted(text, KanjiCode::jis).replaced;
  return {encode_header_words(text, Charset::iso2022jp), replaced};
}

// Where the bracketed address starts: the first '<' after the name (a quoted name may hold one),
// provided a '>' follows the text's last '<'; npos otherwise.
std::size_t address_start(std::string_view text, std::size_t name_begin) {
  std::size_t last_open = text.rfind('<');
  if (last_open == std::string_view::npos || text.find('>', last_open) == std::string_view::npos) {
    return std::string_view::npos;
  }
  std::size_t from = name_begin;
  // A name that opens with a quote is skipped as a whole, so a '<' inside it is not taken for the
  // address. An unclosed quote falls back to searching from the name's start.
  if (text.compare(name_begin, 1, "\"") == 0) {
    std::size_t end = quoted_string_end(text, name_begin);
    if (end != std::string_view::npos) from = end;
  }
  return text.find('<', from);
}

}  // namespace

HeaderText display_name_header_form(std::string_view name, Charset charset) {
  if (needs_encoding(name)) {
    return encoded_name(is_quoted_string(name) ? unquote(name) : std::string(name), charset);
  }
  if (is_quoted_string(name) || name.find_first_of(specials) == std::string_view::npos) {
    return {std::string(name), 0};
  }
  return {quote(name), 0};
}

HeaderText address_header_form(std::string_view text, Charset charset) {
  std::size_t name_begin = std::min(text.find_first_not_of(blanks), text.size());
  std::size_t open = address_start(text, name_begin);
  // There is no bracketed address, or no name before it (as in `<a@b>`), so the text comes back
  // unchanged.
  if (open == std::string_view::npos || open == name_begin) return {std::string(text), 0};
  std::string_view name = text.substr(name_begin, open - name_begin);
  // Blanks between the name and '<' are trimmed here; the single blank added below stands in for
  // them.
  name = name.substr(0, name.find_last_not_of(blanks) + 1);
  HeaderText form = display_name_header_form(name, charset);
  // An unchanged name returns the whole original text, keeping its own spacing before '<'.
  if (form.text == name) return {std::string(text), 0};
  std::string header(text.substr(0, name_begin));
  header.append(form.text).append(" ").append(text.substr(open));
  return {std::move(header), form.replaced};
}
