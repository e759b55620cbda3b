// The program's code page, chosen by the locale as the ANSI code page follows the system locale
// on Windows: UTF-8 under a UTF-8 locale, code page 932 (Shift_JIS) under every other.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

enum class CodePage { cp932, utf8 };

// How the code page of the run was chosen.
enum class CodePageOrigin {
  locale,        // a locale that names its character set
  plain_locale,  // the C (POSIX) locale, which names none: code page 932, as on the system of old
  override,      // ORVEL_CODEPAGE=UTF-8 or CP932
};

// Reads ORVEL_CODEPAGE, else LC_CTYPE, from the environment once; later calls of
// current_code_page() return the choice.
CodePageOrigin select_code_page_from_locale();
CodePage current_code_page();
// For tests that exercise both code pages in one process.
void set_code_page(CodePage code_page);

// A fixed text of the program (UTF-8 in the source) in the code page it is printed in.
std::string output_text(std::string_view utf8_text);

// Whether the text is well-formed UTF-8 that holds at least one character beyond ASCII.
bool is_non_ascii_utf8(std::string_view text);

// Number of bytes of the character that starts at text[0] in the current code page, at least 1 and
// at most `remaining`; lets double-byte-aware scans step over whole characters.
std::size_t character_length(const char* text, std::size_t remaining);

// Code page 932 lead byte (0x81-0x9F, 0xE0-0xFC) and trail byte (0x40-0xFC but 0x7F).
constexpr bool is_cp932_lead_byte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
constexpr bool is_cp932_trail_byte(unsigned char byte) {
  return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

// UTF-8 to code page 932; a character that code page 932 lacks becomes U+3013 (0x81 0xAC),
// an invalid UTF-8 byte likewise.
std::string utf8_to_cp932(std::string_view utf8_text);

// A converted text and how many characters (or invalid bytes) the conversion replaced.
struct CountedText {
  std::string text;
  std::size_t replaced;
};
// As utf8_to_cp932, also counting the replacements; a U+3013 that the text itself holds is
// carried over and not counted.
CountedText utf8_to_cp932_counted(std::string_view utf8_text);

// Code page 932 to UTF-8; bytes that form no character become U+FFFD. No result for empty text.
std::optional<std::string> cp932_to_utf8(std::string_view cp932_text);
