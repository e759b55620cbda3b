// The keys of the settings file in one table: where each lives, what it defaults to and which
// field of Settings holds it. The reader, the console menu's save and the dialog all walk it.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "core/settings.h"

enum class SettingKind { number, text, password };

struct SettingKey {
  const char* section;
  const char* key;
  SettingKind kind;
  const char* default_text;  // a number's default in decimal
  std::size_t capacity;      // texts are cut to capacity - 1 bytes when read; 0 for numbers
  int Settings::*number_field;
  std::string Settings::*text_field;
  // The keys the console menu writes when it saves; a file without the others keeps without them.
  bool saved_by_menu = true;
};

// In the order the console menu writes them: a key missing from the file is added at the end of
// its section in this order.
std::span<const SettingKey> settings_keys();

// The entry for a key name (exact spelling), or null.
const SettingKey* find_setting_key(const char* key);

// The value of the entry in `settings` as the file holds it: a number in decimal, a text as is.
std::string setting_value_text(const Settings& settings, const SettingKey& entry);
