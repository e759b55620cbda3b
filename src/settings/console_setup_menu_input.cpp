#include "settings/console_setup_menu_input.h"

#include <climits>

#include "platform/codepage.h"
#include "platform/terminal.h"

namespace {

bool is_blank(int c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}
bool is_space(int c) {
  return is_blank(c) || c == '\n';
}
bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// Leaving at end of input is the same as leaving through the main menu: nothing saved, status 0.
int next_byte() {
  int c = terminal_read_byte();
  if (c < 0) {
    terminal_set_echo(true);
    throw MenuEnded{};
  }
  return c;
}

void drop_rest_of_line(int c) {
  while (c != '\n') c = next_byte();
}

int skip_spaces() {
  int c = next_byte();
  while (is_space(c)) c = next_byte();
  return c;
}

// The longest prefix of at most `limit` bytes that ends on a character boundary.
std::size_t whole_characters(const std::string& text, std::size_t limit) {
  std::size_t kept = 0;
  while (kept < text.size()) {
    std::size_t length = character_length(text.data() + kept, text.size() - kept);
    if (kept + length > limit) break;
    kept += length;
  }
  return kept;
}

}  // namespace

std::optional<int> menu_read_number() {
  int c = skip_spaces();
  bool negative = c == '-';
  if (c == '-' || c == '+') c = next_byte();
  if (!is_digit(c)) {
    drop_rest_of_line(c);
    return std::nullopt;
  }
  long long value = 0;
  for (; is_digit(c); c = next_byte()) {
    if (value <= INT_MAX) value = value * 10 + (c - '0');
  }
  drop_rest_of_line(c);
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return static_cast<int>(value);
}

std::string menu_read_word(std::size_t limit) {
  std::string word;
  int c = skip_spaces();
  // Beyond the limit only enough bytes are kept to see where the last character ends.
  for (; !is_space(c); c = next_byte()) {
    if (word.size() < limit + 4) word += static_cast<char>(c);
  }
  drop_rest_of_line(c);
  word.resize(whole_characters(word, limit));
  return word;
}

bool menu_read_yes() {
  int first = next_byte();
  drop_rest_of_line(first);
  return first == 'Y' || first == 'y';
}
