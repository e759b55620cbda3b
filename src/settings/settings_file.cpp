#include "settings/settings_file.h"

// Being written: the settings file search and reader.
void locate_settings_file() {}
std::optional<std::string> find_settings_file() { return std::nullopt; }
std::optional<std::string> module_ini_path() { return std::nullopt; }
void load_settings() {}
