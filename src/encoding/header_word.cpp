/*
 * Turns subject and attachment-name text into "B" encoded words. The charset selects the UTF-8
 * path or the ISO-2022-JP path, and both end in encode_header_word, which wraps the base64 of the
 * bytes between the charset's prefix and "?=". The counted variant also passes on how many
 * characters the JIS conversion replaced.
 */
#include "encoding/header_word.h"

#include <optional>

#include "encoding/base64.h"
#include "encoding/jis.h"
#include "encoding/utf8.h"

namespace {

constexpr std::string_view jis_prefix = "=?ISO-2022-JP?B?";
constexpr std::string_view utf8_prefix = "=?utf-8?B?";
constexpr std::string_view word_suffix = "?=";
constexpr std::string_view kanji_in = "\x1B$B";

std::size_t encode_header_jis_counted(std::string& text) {
  // Target jis leaves text already in ISO-2022-JP unchanged, and the count is of characters code
  // page 932 could not carry.
  std::size_t replaced = sjis_to_jis_counted(text, KanjiCode::jis).replaced;
  // Only JIS X 0208 calls for an encoded word; half-width katakana stay as SO/SI text.
  if (text.find(kanji_in) != std::string::npos) text = encode_header_word(text, Charset::iso2022jp);
  return replaced;
}

}  // namespace

std::string encode_header_word(std::string_view bytes, Charset charset) {
  std::string_view prefix = charset == Charset::utf8 ? utf8_prefix : jis_prefix;
  std::string word;
  // Reserving the exact final size means the three appends never reallocate.
  word.reserve(prefix.size() + base64_encoded_length(bytes.size()) + word_suffix.size());
  word.append(prefix);
  word.append(base64_encode(bytes));
  word.append(word_suffix);
  return word;
}

void encode_header_jis(std::string& text) {
  encode_header_jis_counted(text);
}

void encode_header_utf8(std::string& text) {
  std::optional<std::string> utf8 = sjis_to_utf8(text);
  // When sjis_to_utf8 gives no value, the text stays as it was, unencoded.
  if (utf8) text = encode_header_word(*utf8, Charset::utf8);
}

void encode_header_text(std::string& text, Charset charset) {
  if (charset == Charset::utf8) {
    encode_header_utf8(text);
  } else {
    encode_header_jis(text);
  }
}

HeaderText encode_header_text_counted(std::string_view text, Charset charset) {
  // The text starts as a copy with a count of 0, which the UTF-8 path never changes.
  HeaderText header{std::string(text), 0};
  if (charset == Charset::utf8) {
    encode_header_utf8(header.text);
  } else {
    header.replaced = encode_header_jis_counted(header.text);
  }
  return header;
}
