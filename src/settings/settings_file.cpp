#include "settings/settings_file.h"

#include <cstdlib>

#include "core/failure.h"
#include "platform/files.h"
#include "platform/process.h"
#include "settings/ini_file.h"
#include "settings/settings_keys.h"

namespace {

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

std::optional<std::string> find_settings_file(const std::optional<std::string>& program_path) {
  std::string working_directory = current_directory();
  if (!working_directory.empty()) {
    if (auto path = readable_candidate(working_directory)) return path;
  }
  std::optional<std::string> windir = environment_variable("windir");
  if (windir && windir->size() > directory_limit) return std::nullopt;
  if (auto path = readable_candidate(windir.value_or("/etc"))) return path;
  std::optional<std::string> beside = program_path ? ini_path_beside(*program_path) : std::nullopt;
  return beside.value_or("/orvel.ini");
}

std::optional<std::string> find_settings_file() {
  return find_settings_file(own_program_path());
}

std::string locate_settings_file() {
  std::optional<std::string> path = find_settings_file();
  if (!path) fail(ResultCode::unknown_error);
  return *path;
}

Settings load_settings(const std::string& path) {
  Settings settings;
  settings.settings_path = path;
  for (const SettingKey& entry : settings_keys()) {
    if (entry.kind == SettingKind::number) {
      settings.*entry.number_field =
          ini_read_int(path, entry.section, entry.key, std::atoi(entry.default_text));
    } else {
      settings.*entry.text_field =
          ini_read_text(path, entry.section, entry.key, entry.default_text, entry.capacity);
    }
  }
  return settings;
}
