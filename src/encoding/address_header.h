// Display names of the From, To, Cc and Reply-To fields in the form they are sent in.
#pragma once

#include <string_view>

#include "core/charset.h"
#include "encoding/header_word.h"

// One display name as typed (program code page), without its address:
// - empty, or ASCII without RFC 5322 specials ( ) < > [ ] : ; @ \ , . ", or a whole quoted
//   string of ASCII: unchanged;
// - other ASCII: a quoted string, each " and \ preceded by a backslash;
// - any byte 0x80 and above or an ESC: converted as encode_header_text converts the subject
//   (ISO-2022-JP by sjis_to_jis, half-width katakana included, or UTF-8) and written as
//   encode_header_words' words (at most 75 characters each, joined by CR LF SP). A quoted name
//   loses its quotes and backslashes first, as words inside quotes are not decoded.
// `replaced` counts the characters ISO-2022-JP could not carry.
HeaderText display_name_header_form(std::string_view name, Charset charset);

// One address text as typed (`山田太郎 <taro@example.jp>`, `"Quoted" <a@b>`, `a@b`): a text
// without an address in angle brackets (a '>' after its last '<'), or without a name before the
// first '<' outside quotes, comes back unchanged, as does one whose name
// display_name_header_form leaves unchanged. Otherwise the result is the leading blanks, the
// name's header form, one blank, and the text from that '<' on as typed (the address stays as it
// is).
HeaderText address_header_form(std::string_view text, Charset charset);
