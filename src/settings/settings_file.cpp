/*
 * Finds the settings file and loads the settings from it. search_settings tries the places in a
 * fixed order, stops at the first that applies, and also notes the file beside the program.
 * find_settings_file and find_settings_save_file run that search and differ only in what they
 * return when it finds no readable file. The locate_ forms turn a failed search into a run failure
 * with unknown_error. load_settings reads every key of the settings table from a single loaded
 * copy of the file.
 */
#include "settings/settings_file.h"

#include <cstdlib>

#include "core/failure.h"
#include "platform/files.h"
#include "platform/process.h"
#include "settings/ini_file.h"
#include "settings/settings_keys.h"

namespace {

// Longer directories and program paths are refused instead of being extended with a file name.
constexpr std::size_t directory_limit = 1000;

std::optional<std::string> readable_candidate(const std::string& directory) {
  if (directory.size() > directory_limit) return std::nullopt;
  std::string path = directory + "/orvel.ini";
  if (!file_is_readable(path)) return std::nullopt;
  return path;
}

}  // namespace

std::optional<std::string> ini_path_beside(std::string program_path) {
  if (program_path.size() > directory_limit) return std::nullopt;
  // With no '/' the name starts at 0. A dot counts only after the name's first character:
  // "/x/orvel.exe" gives "/x/orvel.ini", "/x.d/orvel" gives "/x.d/orvel.ini" and ".orvel" gives
  // ".orvel.ini".
  std::size_t name_start = program_path.rfind('/') + 1;
  std::size_t dot = program_path.rfind('.');
  if (dot != std::string::npos && dot > name_start) {
    program_path.replace(dot + 1, std::string::npos, "ini");
  } else {
    program_path.append(".ini");
  }
  return program_path;
}

std::optional<std::string> module_ini_path() {
  std::optional<std::string> program = own_program_path();
  if (!program) return std::nullopt;
  return ini_path_beside(*program);
}

std::optional<std::string> user_settings_path() {
  std::optional<std::string> config = environment_variable("XDG_CONFIG_HOME");
  if (!config || config->empty()) {
    std::optional<std::string> home = environment_variable("HOME");
    if (!home || home->empty()) return std::nullopt;
    config = *home + "/.config";
  }
  return *config + "/orvel/orvel.ini";
}

namespace {

struct SettingsSearch {
  bool failed = false;
  std::optional<std::string> found;
  std::optional<std::string> beside;  // the file beside the program, readable or not
};

SettingsSearch search_settings(const std::optional<std::string>& program_path) {
  SettingsSearch search;
  // The named file is taken even when it is missing or unreadable, and then no other place is
  // tried.
  if (std::optional<std::string> named = environment_variable("ORVEL_INI");
      named && !named->empty()) {
    search.found = named;
    return search;
  }
  std::string working_directory = current_directory();
  if (!working_directory.empty()) {
    if ((search.found = readable_candidate(working_directory))) return search;
  }
  if (std::optional<std::string> user = user_settings_path(); user && file_is_readable(*user)) {
    search.found = user;
    return search;
  }
  // Only a windir over the limit fails the search; /etc is tried only when windir is unset.
  std::optional<std::string> windir = environment_variable("windir");
  if (windir && windir->size() > directory_limit) {
    search.failed = true;
    return search;
  }
  if ((search.found = readable_candidate(windir.value_or("/etc")))) return search;
  // The file beside the program is kept even when unreadable, because both searches fall back to
  // it.
  search.beside = program_path ? ini_path_beside(*program_path) : std::nullopt;
  if (search.beside && file_is_readable(*search.beside)) search.found = search.beside;
  return search;
}

}  // namespace

std::optional<std::string> find_settings_file(const std::optional<std::string>& program_path) {
  SettingsSearch search = search_settings(program_path);
  if (search.failed) return std::nullopt;
  if (search.found) return search.found;
  return search.beside.value_or("/orvel.ini");
}

std::optional<std::string> find_settings_file() {
  return find_settings_file(own_program_path());
}

std::string locate_settings_file() {
  std::optional<std::string> path = find_settings_file();
  if (!path) fail(ResultCode::unknown_error);
  return *path;
}

std::optional<std::string> find_settings_save_file(const std::optional<std::string>& program_path) {
  SettingsSearch search = search_settings(program_path);
  if (search.failed) return std::nullopt;
  if (search.found) return search.found;
  // The folder keeps its trailing '/': "/usr/bin/orvel.ini" tests "/usr/bin/".
  if (search.beside) {
    std::string folder = search.beside->substr(0, search.beside->rfind('/') + 1);
    if (is_writable_directory(folder)) return search.beside;
  }
  // The per-user file may not exist yet; prepare_settings_folder makes its folder before the save.
  if (std::optional<std::string> user = user_settings_path()) return user;
  return search.beside.value_or("/orvel.ini");
}

std::string locate_settings_save_file() {
  std::optional<std::string> path = find_settings_save_file(own_program_path());
  if (!path) fail(ResultCode::unknown_error);
  return *path;
}

bool prepare_settings_folder(const std::string& path) {
  std::optional<std::string> user = user_settings_path();
  // Any other path gives true, and its folder is left as it is.
  if (!user || path != *user) return true;
  return make_private_directories(path.substr(0, path.rfind('/')));
}

Settings load_settings(const std::string& path) {
  Settings settings;
  settings.settings_path = path;
  // Read once for every key: a run starts with this.
  IniDocument file = ini_load(path);
  for (const SettingKey& entry : settings_keys()) {
    // Number defaults are stored as text in the table and turned into numbers by atoi, while text
    // values are cut to the table's capacity.
    if (entry.kind == SettingKind::number) {
      settings.*entry.number_field =
          ini_read_int(file, entry.section, entry.key, std::atoi(entry.default_text));
    } else {
      settings.*entry.text_field =
          ini_read_text(file, entry.section, entry.key, entry.default_text, entry.capacity);
    }
  }
  return settings;
}
