// The answers the console setup menu reads: numbers, words and yes/no. Every reader throws
// MenuEnded at end of input, which ends the menu as leaving it without saving does (echo is turned
// back on first when a password was being typed).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The menu is over: the user saved or left, or input ended. Caught where the menu was started.
struct MenuEnded {};

// Skips blanks and empty lines and reads a decimal number (a sign allowed); none when the answer
// does not start with one. The rest of the line is dropped either way.
std::optional<int> menu_read_number();

// Skips blanks and line ends and reads one word (up to the next blank), keeping its first `limit`
// bytes without splitting a character; the rest of the line is dropped.
std::string menu_read_word(std::size_t limit);

// The first character of the line: "Y" or "y" is yes, anything else (an empty line too) is no.
// The rest of the line is dropped.
bool menu_read_yes();
