// MIME encoded words (RFC 2047, "B" encoding) for the subject and attachment names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/charset.h"

// Prefix ("=?ISO-2022-JP?B?" or "=?utf-8?B?"), the base64 of all the bytes, "?=". One word, never
// split or folded, however long.
std::string encode_header_word(std::string_view bytes, Charset charset);

// ISO-2022-JP: converts the text (target jis); when the result holds ESC "$B" it becomes one
// encoded word, otherwise it stays as converted (plain ASCII, text already in ISO-2022-JP, text
// whose only Japanese is half-width katakana).
void encode_header_jis(std::string& text);

// UTF-8: converts the text and replaces it by an encoded word, plain ASCII included; an empty
// text stays empty.
void encode_header_utf8(std::string& text);

// The subject and attachment names: encode_header_utf8 for UTF-8, encode_header_jis otherwise.
void encode_header_text(std::string& text, Charset charset);

// A header text in the form it is sent in, and how many of its characters ISO-2022-JP could not
// carry and were sent as U+3013 (always 0 for UTF-8).
struct HeaderText {
  std::string text;
  std::size_t replaced;
};
// As encode_header_text, also counting the replaced characters.
HeaderText encode_header_text_counted(std::string_view text, Charset charset);
