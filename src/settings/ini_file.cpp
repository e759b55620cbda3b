/*
 * Reads and edits ini files held as lists of lines. split_lines turns the file text into lines,
 * and find_key finds a section and key by case-insensitive name for both the readers and the
 * writer. The readers take values from an IniDocument loaded once, or load the file on each call
 * through the path overloads. ini_write_values loads the file, applies each IniValue in order
 * through set_value, then joins the lines with the line end it noted and replaces the file in one
 * step.
 */
#include "settings/ini_file.h"

#include <climits>
#include <optional>

#include "platform/files.h"

namespace {

// line_end is "\r\n" when the file held any CRLF, so a file that mixes both line ends is written
// back all CRLF.
struct IniLines {
  std::vector<std::string> lines;
  std::string line_end = "\n";
};

// A final line end adds no empty last line: "a\nb\n" gives two lines and an empty text none, so
// writing back keeps the count, and a file without a final line end gains one.
IniLines split_lines(const std::string& content) {
  IniLines file;
  if (content.find("\r\n") != std::string::npos) file.line_end = "\r\n";
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    file.lines.push_back(std::move(line));
    start = end + 1;
  }
  return file;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Case is folded for A to Z only, so "Mail" matches "MAIL" but other bytes must be equal.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The section name of a "[name]" line, or none for any other line.
std::optional<std::string_view> section_name(std::string_view line) {
  line = trim_blanks(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  std::size_t close = line.rfind(']');
  if (close == std::string_view::npos) return std::nullopt;
  return trim_blanks(line.substr(1, close - 1));
}

// The key of a "key=value" line; comment lines and lines without "=" have none.
std::optional<std::string_view> key_name(std::string_view line) {
  std::string_view trimmed = trim_blanks(line);
  if (trimmed.empty() || trimmed.front() == ';') return std::nullopt;
  std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return trim_blanks(line.substr(0, equals));
}

struct KeyPlace {
  std::size_t section_line = SIZE_MAX;  // SIZE_MAX: the section is missing
  std::size_t key_line = SIZE_MAX;      // SIZE_MAX: the key is missing
  std::size_t section_end = 0;          // one past the section's last non-blank line
};

// Only the first section with the name is searched, because the next header ends the scan, so keys
// in a later duplicate section are never found or changed. section_end ignores trailing blank
// lines, so an added key goes after the section's last entry or comment.
KeyPlace find_key(const std::vector<std::string>& lines, std::string_view section,
                  std::string_view key) {
  KeyPlace place;
  bool inside = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (auto name = section_name(lines[i])) {
      if (inside) break;
      inside = same_name(*name, section);
      if (inside) place.section_line = i, place.section_end = i + 1;
      continue;
    }
    if (!inside) continue;
    if (!trim_blanks(lines[i]).empty()) place.section_end = i + 1;
    auto name = key_name(lines[i]);
    if (name && same_name(*name, key)) {
      place.key_line = i;
      return place;
    }
  }
  return place;
}

std::optional<std::string> find_value(const IniDocument& file, std::string_view section,
                                      std::string_view key) {
  KeyPlace place = find_key(file.lines, section, key);
  if (place.key_line == SIZE_MAX) return std::nullopt;
  const std::string& line = file.lines[place.key_line];
  // The value starts after the first '=', so "url=a=b" reads "a=b". One pair of matching quotes is
  // removed: a value of "a b" with quotes reads a b, but 'x" keeps both quotes.
  std::string_view value = trim_blanks(std::string_view(line).substr(line.find('=') + 1));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

int leading_integer(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // The cap at INT_MAX + 1 keeps long digit runs from overflowing and lets INT_MIN be read.
    // "99999999999" gives INT_MAX, "-99999999999" gives INT_MIN, "12ab" gives 12 and "ab" gives 0.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

void set_value(IniLines& file, const IniValue& entry) {
  std::string key_line = entry.key + "=" + entry.value;
  KeyPlace place = find_key(file.lines, entry.section, entry.key);
  if (place.key_line != SIZE_MAX) {
    const std::string& old = file.lines[place.key_line];
    std::string_view old_key = trim_blanks(std::string_view(old).substr(0, old.find('=')));
    // The key keeps its spelling in the file, trimmed of blanks: setting port to 2 turns "  Port =
    // 1" into "Port=2".
    file.lines[place.key_line] = std::string(old_key) + "=" + entry.value;
  } else if (place.section_line != SIZE_MAX) {
    file.lines.insert(file.lines.begin() + static_cast<long>(place.section_end), key_line);
  } else {
    if (!file.lines.empty() && !trim_blanks(file.lines.back()).empty()) file.lines.emplace_back();
    file.lines.push_back("[" + entry.section + "]");
    file.lines.push_back(key_line);
  }
}

}  // namespace

IniDocument ini_load(const std::string& path) {
  std::optional<std::string> content = read_whole_file(path);
  if (!content) return {};
  return {split_lines(*content).lines};
}

int ini_read_int(const IniDocument& file, std::string_view section, std::string_view key,
                 int default_value) {
  std::optional<std::string> value = find_value(file, section, key);
  return value ? leading_integer(*value) : default_value;
}

std::string ini_read_text(const IniDocument& file, std::string_view section, std::string_view key,
                          std::string_view default_value, std::size_t capacity) {
  std::string text = find_value(file, section, key).value_or(std::string(default_value));
  // The cut counts bytes, and a capacity of 0 means no cut: with capacity 5, "abcdefg" becomes
  // "abcd".
  if (capacity > 0 && text.size() > capacity - 1) text.resize(capacity - 1);
  return text;
}

int ini_read_int(const std::string& path, std::string_view section, std::string_view key,
                 int default_value) {
  return ini_read_int(ini_load(path), section, key, default_value);
}

std::string ini_read_text(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view default_value, std::size_t capacity) {
  return ini_read_text(ini_load(path), section, key, default_value, capacity);
}

bool ini_write_values(const std::string& path, const std::vector<IniValue>& values) {
  IniLines file = split_lines(read_whole_file(path).value_or(std::string()));
  // Each entry sees the lines left by the ones before it: the same key twice ends with the second
  // value, and a second key for a new section joins that section.
  for (const IniValue& entry : values) set_value(file, entry);
  std::string content;
  for (const std::string& line : file.lines) content += line + file.line_end;
  return replace_file_atomically(path, content, 0600);
}
