// The terminal that the console setup menu runs on: its title, text colours, and input read from
// standard input with the menu's discarding and echo rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Console text attributes by their numbers: foreground bits 1 blue, 2 green, 4 red, 8 intensity.
enum class ConsoleColour { normal = 7, prompt = 14, notice = 12 };

// True when standard output is a terminal and NO_COLOR is unset: only then are titles and colours
// written, so that redirected output stays plain text.
bool terminal_decorations_enabled();

// Sets the terminal window's title (a fixed UTF-8 text of the program, converted to its code page).
void terminal_set_title(std::string_view fixed_title);

// Makes what is printed next appear in the colour.
void terminal_set_colour(ConsoleColour colour);

// The next byte of standard input, or -1 at end of input (or when the terminal has gone away).
// Standard output is flushed first so that a prompt is visible before the program waits.
int terminal_read_byte();

// A line of standard input (without its line end) when one starts arriving within wait_ms; none
// when nothing came in time or input has ended (then `ended` is set).
std::optional<std::string> terminal_read_line_within(std::int64_t wait_ms, bool& ended);

// Drops input that is pending: the part of a line already read and, on a terminal, everything typed
// ahead. On a pipe or a file nothing is dropped, since there every later line is an answer too.
void terminal_discard_pending_input();

// Turns the echo of typed characters off or back on (terminals only). While it is off, a signal
// that ends the process turns it back on first, so the shell is not left without echo.
void terminal_set_echo(bool on);
