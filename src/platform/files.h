// Files: the few operations the program needs, without C++ streams on the hot paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Opens the file for reading and closes it again at once.
bool file_is_readable(const std::string& path);

// Size in bytes of a file that can be opened for reading, or none.
std::optional<std::int64_t> readable_file_size(const std::string& path);

// The whole content of a file, or none when it cannot be read.
std::optional<std::string> read_whole_file(const std::string& path);

// Writes the content to a new file beside `path` with the mode and renames it over `path`, so a
// crash or a full disk never leaves a half-written file. False when any step fails.
bool replace_file_atomically(const std::string& path, const std::string& content, unsigned mode);

// Deletes a file; a file that cannot be deleted is passed over.
void remove_file(const std::string& path);

// Whether the path is a directory that this process may create files in.
bool is_writable_directory(const std::string& path);

// Creates the directory and any missing parents, each readable only by the user (mode 0700).
// True when the directory exists afterwards.
bool make_private_directories(const std::string& path);
