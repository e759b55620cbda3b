// The settings file orvel.ini: where it is and what it says.
#pragma once

#include <optional>
#include <string>

// Fills settings_path: orvel.ini in the current directory, else in $windir (or /etc), else the
// file beside the program named after it, else "/orvel.ini". A windir of more than 1000
// characters ends the run with 16.
void locate_settings_file();

// The same search without touching run_settings (the setup dialog runs it for itself). Returns
// none only where locate_settings_file would end the run with 16.
std::optional<std::string> find_settings_file();

// The same search for the program file at program_path instead of the running one: the setup
// dialog is a program of its own but edits orvel's file. A program_path of none skips the
// candidate beside the program, as when the running program's path cannot be found.
std::optional<std::string> find_settings_file(const std::optional<std::string>& program_path);

// The running program's path with its file name's extension replaced by "ini" (".ini" appended
// when the name has none); none when the program's path cannot be found.
std::optional<std::string> module_ini_path();

// The same for the program file at program_path; none when that path is over 1000 characters.
std::optional<std::string> ini_path_beside(std::string program_path);

// Reads the eighteen keys from settings_path into run_settings; a missing file or key gives the
// default. Never fails.
void load_settings();
