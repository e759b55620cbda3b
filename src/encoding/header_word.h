// MIME encoded words (RFC 2047, "B" encoding) for the subject and attachment names.
#pragma once

#include <string>
#include <string_view>

#include "driver/run_settings.h"

// Prefix ("=?ISO-2022-JP?B?" or "=?utf-8?B?"), the base64 of all the bytes, "?=". One word, never
// split or folded.
std::string encode_header_word(std::string_view bytes, Charset charset);

// ISO-2022-JP: converts the text (target jis); when the result holds ESC "$B" it becomes one
// encoded word, otherwise it stays as converted.
void encode_header_jis(std::string& text);

// UTF-8: converts the text and replaces it by an encoded word; an empty text stays empty.
void encode_header_utf8(std::string& text);
