/*
 * Encodes and decodes the percent escapes of URLs and form bodies. Both encoders go through
 * append_encoded, which keeps the RFC 3986 unreserved bytes and escapes the rest; they differ only
 * in whether a blank becomes "+". percent_decode undoes either form, and query_parameters applies
 * it to both halves of each pair in a query.
 */
#include "oauth/url_text.h"

namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void append_encoded(std::string& out, std::string_view text, bool blank_as_plus) {
  static const char digits[] = "0123456789ABCDEF";
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out += ch;
    } else if (c == ' ' && blank_as_plus) {
      out += '+';
    } else {
      out += '%';
      // High four bits, then low four bits, of the byte. "é" (C3 A9) becomes "%C3%A9", and "+"
      // itself becomes "%2B", so a "+" in encoded text can only stand for a blank.
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
}

}  // namespace

std::string percent_encode(std::string_view text) {
  std::string out;
  // Three bytes per input byte is the most an escape takes.
  out.reserve(text.size() * 3);
  append_encoded(out, text, false);
  return out;
}

std::string form_encode(const FormFields& fields) {
  std::size_t size = 0;
  // Each pair adds at most one "=" and one "&" besides its escaped bytes.
  for (const auto& [name, value] : fields) size += 3 * (name.size() + value.size()) + 2;
  // Reserved whole, so that no reallocation leaves a copy of a secret value in freed memory.
  std::string out;
  out.reserve(size);
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    append_encoded(out, name, true);
    out += '=';
    append_encoded(out, value, true);
  }
  return out;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] != '%') {
      out += text[i];
    } else {
      // Both digits must lie inside the text: "%4" at the end or "%zz" anywhere gives none.
      int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
      int low = high >= 0 ? hex_value(text[i + 2]) : -1;
      if (low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return out;
}

std::optional<std::map<std::string, std::string>> query_parameters(std::string_view query) {
  std::map<std::string, std::string> parameters;
  while (!query.empty()) {
    std::size_t end = query.find('&');
    std::string_view pair = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    // Empty pairs, as in "a=1&&b=2", are passed over; a pair without "=" gets an empty value.
    if (pair.empty()) continue;
    std::size_t equals = pair.find('=');
    std::optional<std::string> name = percent_decode(pair.substr(0, equals));
    std::optional<std::string> value = percent_decode(
        equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
    if (!name || !value) return std::nullopt;
    // emplace leaves an existing key alone, so the first of duplicate names is kept.
    parameters.emplace(std::move(*name), std::move(*value));
  }
  return parameters;
}

std::string_view query_of_address(std::string_view address) {
  std::size_t question = address.find('?');
  if (question == std::string_view::npos) return {};
  std::string_view query = address.substr(question + 1);
  // "/cb?code=1#top" gives "code=1".
  return query.substr(0, query.find('#'));
}
