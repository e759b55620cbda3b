// Program code page to UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Code page 932 text to UTF-8 (under a UTF-8 code page the text is already UTF-8 and comes back
// as it is). Bytes that form no code page 932 character become U+FFFD. An empty text gives no
// result.
std::optional<std::string> sjis_to_utf8(std::string_view text);
