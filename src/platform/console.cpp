/*
 * Sends the program's output to standard output and standard error, converting only fixed format
 * strings to the current code page.
 */
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/codepage.h"

void console_printf(const char* fixed_format, ...) {
  // Only the format is converted; the variadic arguments reach vfprintf untouched.
  std::string format = output_text(fixed_format);
  va_list args;
  va_start(args, fixed_format);
  std::vfprintf(stdout, format.c_str(), args);
  va_end(args);
}

void console_write(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void console_flush() {
  std::fflush(stdout);
}

void console_error_line(std::string_view bytes) {
  std::fflush(stdout);
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void console_write_through_lines() {
  std::fflush(stdout);
  // The pending bytes are flushed first, and later writes then go out at each newline.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
}
