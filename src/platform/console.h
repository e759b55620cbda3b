// Standard output. Every text the program prints goes through here.
#pragma once

#include <cstddef>
#include <string_view>

// printf onto standard output with a fixed format from the source (UTF-8), converted to the
// program's code page first. Values passed for %s are printed as they are: they are already texts
// of the program's code page.
void console_printf(const char* fixed_format, ...) __attribute__((format(printf, 1, 2)));

// Bytes as they are, without any conversion.
void console_write(std::string_view bytes);

void console_flush();

// One line on standard error: the bytes as they are, then a line end. Standard output is flushed
// first so that the two streams keep their order on a shared terminal.
void console_error_line(std::string_view bytes);

// From now on standard output is written out at every line end, so that a trace survives a run
// that is killed.
void console_write_through_lines();
