// Reading and writing private-profile (ini) files with the rules of the Windows private-profile
// functions: section and key names match without regard to case; the first matching section and
// key win; a value has its surrounding blanks and one pair of enclosing quotes removed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A file read once for many look-ups; no lines when it cannot be read.
struct IniDocument {
  std::vector<std::string> lines;
};
IniDocument ini_load(const std::string& path);

// The decimal number at the start of the value (an optional sign, then digits; 0 when the value
// does not start with one); the default only when the key (or the file) is missing.
int ini_read_int(const std::string& path, std::string_view section, std::string_view key,
                 int default_value);
int ini_read_int(const IniDocument& file, std::string_view section, std::string_view key,
                 int default_value);

// The value cut to capacity - 1 bytes; the default only when the key (or the file) is missing, so
// a key present with an empty value reads as empty.
std::string ini_read_text(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view default_value, std::size_t capacity);
std::string ini_read_text(const IniDocument& file, std::string_view section, std::string_view key,
                          std::string_view default_value, std::size_t capacity);

struct IniValue {
  std::string section;
  std::string key;
  std::string value;
};

// Writes the values in order, each as WritePrivateProfileString would: an existing key's value is
// replaced in place, a missing key is added at the end of its section, a missing section at the end
// of the file; every other line stays as it was. The file is written whole to a new file and
// renamed over the old one, with mode 0600. False when the file cannot be written.
bool ini_write_values(const std::string& path, const std::vector<IniValue>& values);
