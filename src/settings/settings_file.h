// The settings file orvel.ini: where it is and what it says.
#pragma once

#include <optional>
#include <string>

#include "core/settings.h"

// The file that ORVEL_INI names, when set; else the first readable orvel.ini of: the current
// directory, the per-user folder (user_settings_path), $windir (or /etc), and the file beside the
// program named after it. When none is readable, the file beside the program, else "/orvel.ini".
// A windir of more than 1000 characters fails the run with 16.
std::string locate_settings_file();

// The same search, with none where locate_settings_file fails.
std::optional<std::string> find_settings_file();

// The same search for the program file at program_path instead of the running one: the setup
// dialog is a program of its own but edits orvel's file. A program_path of none skips the
// candidate beside the program, as when the running program's path cannot be found.
std::optional<std::string> find_settings_file(const std::optional<std::string>& program_path);

// Where the setup menu and dialog save: the file the search finds; when it finds none and the
// program's folder takes no new file (an installed program), the per-user file. None where the
// search fails.
std::optional<std::string> find_settings_save_file(const std::optional<std::string>& program_path);
// The same for the running program; fails the run with 16 where the search fails.
std::string locate_settings_save_file();

// ${XDG_CONFIG_HOME:-$HOME/.config}/orvel/orvel.ini; none when both variables are unset or empty.
std::optional<std::string> user_settings_path();

// Makes the folder of the per-user file (mode 0700) before it is saved to, when `path` is that
// file; a user's first save must not fail for want of it. False when the folder cannot be made.
bool prepare_settings_folder(const std::string& path);

// The running program's path with its file name's extension replaced by "ini" (".ini" appended
// when the name has none); none when the program's path cannot be found.
std::optional<std::string> module_ini_path();

// The same for the program file at program_path; none when that path is over 1000 characters.
std::optional<std::string> ini_path_beside(std::string program_path);

// Reads every key of the settings table from the file at `path`; a missing file or key gives the
// default. Never fails. The path is kept in the result.
Settings load_settings(const std::string& path);
