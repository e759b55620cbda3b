/*
 * Terminal output and input for an interactive menu. Titles and colours are ANSI escape sequences,
 * written only when terminal_decorations_enabled allows. A line is read with a wait limit by
 * checking the stdio buffer and then polling descriptor 0. Turning echo off saves the terminal
 * settings into file-level state and installs handlers for four signals that restore those
 * settings before the signal takes its default effect; turning echo back on restores the settings
 * and the previous handlers.
 */
#include "platform/terminal.h"

#include <poll.h>
#include <signal.h>
#include <stdio_ext.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/codepage.h"
#include "platform/console.h"

namespace {

// Settings of standard input from before echo was turned off, for the signal handler to restore.
termios echo_saved_settings{};
// Written by terminal_set_echo and read by the handler, hence volatile sig_atomic_t.
volatile sig_atomic_t echo_is_off = 0;

constexpr int echo_restoring_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// One saved action per signal, in the same order as echo_restoring_signals.
struct sigaction previous_actions[sizeof echo_restoring_signals / sizeof(int)];

void restore_echo_and_reraise(int signal_number) {
  if (echo_is_off) tcsetattr(STDIN_FILENO, TCSANOW, &echo_saved_settings);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigaction(signal_number, &default_action, nullptr);
  // The signal stays blocked while its handler runs, so this raise is delivered on return and ends
  // the process with the default action.
  raise(signal_number);
}

void install_echo_guard() {
  struct sigaction action {};
  action.sa_handler = restore_echo_and_reraise;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(echo_restoring_signals); ++i) {
    // The earlier actions are kept so remove_echo_guard can put them back.
    sigaction(echo_restoring_signals[i], &action, &previous_actions[i]);
  }
}

void remove_echo_guard() {
  for (std::size_t i = 0; i < std::size(echo_restoring_signals); ++i) {
    sigaction(echo_restoring_signals[i], &previous_actions[i], nullptr);
  }
}

const char* colour_sequence(ConsoleColour colour) {
  switch (colour) {
    case ConsoleColour::prompt:
      return "\033[93m";
    case ConsoleColour::notice:
      return "\033[91m";
    case ConsoleColour::normal:
      break;
  }
  // The terminal's own default stands for grey on black, so a light terminal stays readable.
  return "\033[0m";
}

}  // namespace

bool terminal_decorations_enabled() {
  return isatty(STDOUT_FILENO) == 1 && std::getenv("NO_COLOR") == nullptr;
}

void terminal_set_title(std::string_view fixed_title) {
  if (!terminal_decorations_enabled()) return;
  console_write("\033]0;" + output_text(fixed_title) + "\007");
}

void terminal_set_colour(ConsoleColour colour) {
  if (terminal_decorations_enabled()) console_write(colour_sequence(colour));
}

int terminal_read_byte() {
  console_flush();
  int c = std::getchar();
  return c == EOF ? -1 : c;
}

std::optional<std::string> terminal_read_line_within(std::int64_t wait_ms, bool& ended) {
  console_flush();
  // Bytes already in the stream's buffer would not wake poll.
  bool buffered = stdin->_IO_read_ptr < stdin->_IO_read_end;
  pollfd input{STDIN_FILENO, POLLIN, 0};
  // On a timeout or a poll error the result is none and `ended` is left as it was.
  if (!buffered && poll(&input, 1, static_cast<int>(wait_ms)) <= 0) return std::nullopt;
  std::string line;
  for (int c = std::getchar(); c != '\n'; c = std::getchar()) {
    if (c == EOF) {
      ended = true;
      // A partial line before end of input is still returned, with `ended` set.
      return line.empty() ? std::nullopt : std::optional<std::string>(line);
    }
    // CR is dropped, so "yes\r\n" yields "yes".
    if (c != '\r') line += static_cast<char>(c);
  }
  return line;
}

void terminal_discard_pending_input() {
  if (isatty(STDIN_FILENO) != 1) return;
  // __fpurge drops what stdio has buffered, and tcflush drops what the kernel holds of the
  // typed-ahead input.
  __fpurge(stdin);
  tcflush(STDIN_FILENO, TCIFLUSH);
}

void terminal_set_echo(bool on) {
  if (isatty(STDIN_FILENO) != 1) return;
  if (!on && !echo_is_off) {
    if (tcgetattr(STDIN_FILENO, &echo_saved_settings) != 0) return;
    termios quiet = echo_saved_settings;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    // The handler is installed and the flag set before echo goes off, so a signal at any point
    // afterwards restores the saved settings.
    install_echo_guard();
    echo_is_off = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  } else if (on && echo_is_off) {
    tcsetattr(STDIN_FILENO, TCSANOW, &echo_saved_settings);
    echo_is_off = 0;
    // Previous handlers come back only after echo is on again.
    remove_echo_guard();
  }
}
