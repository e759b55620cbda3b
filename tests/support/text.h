// Expected texts in the code page the program prints under LC_ALL=C.
#pragma once

#include <string>
#include <string_view>

// UTF-8 to code page 932 straight through iconv, independent of the program's own converter.
std::string cp932(std::string_view utf8);

// The expected output under a locale: code page 932 for "C", the text itself for a UTF-8 locale.
std::string in_locale(std::string_view utf8, std::string_view locale);
