// Files read and written in large blocks, for data that must not be held in memory whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A descriptor of an open file, or -1.
using FileHandle = int;
inline constexpr FileHandle no_file = -1;

// Opens an existing regular file for reading. Anything else (a directory, a FIFO, a device, a
// socket) is refused like a missing file, at once and without blocking: a FIFO would hang the
// open, a device such as /dev/zero never ends. Returns no_file on failure. file_is_readable
// (files.h) asks the same question without keeping the file open.
FileHandle open_for_reading(const std::string& path);

// Creates a new file for writing, readable only by the user (mode 0600). Fails when the path
// already exists, so that a file of someone else is never written into or later deleted.
FileHandle create_exclusive(const std::string& path);

// What tells one file from another: a path opened twice gives the same identity only when it is
// still the same file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of an open file; none when the system cannot say.
std::optional<FileIdentity> file_identity(FileHandle file);

// Reads until the buffer is full or the file ends (retrying short reads and interruptions), so that
// callers may rely on whole blocks. Returns the byte count, 0 at the end, -1 on a read error.
long read_block(FileHandle file, char* buffer, std::size_t capacity);

// Writes all bytes; false on any failure (a full disk included).
bool write_block(FileHandle file, const char* data, std::size_t size);

// Closes the file; false when the system reports a failure (a delayed write error among them).
bool close_file(FileHandle file);

// Line-by-line reading of a text file in which a CR LF line end reads as LF. The file is read in
// blocks behind the scenes.
struct TextFile {
  FileHandle file = no_file;
  std::string block;
  std::size_t position = 0;
  bool at_end = false;
  bool failed = false;
};

// The name that stands for standard input where a text file is named.
inline constexpr std::string_view standard_input_name = "-";

// Opens the file as text (standard_input_name: standard input); false when it cannot be opened
// for reading.
bool open_text_file(TextFile& text_file, const std::string& path);

// Reads the next line into `line` (replacing its content): up to and including the next LF, or at
// most max_bytes bytes when the line is longer (the rest comes with the next call). Returns false
// at the end of the file (or on a read error, which sets `failed`) when nothing was read.
bool read_text_line(TextFile& text_file, std::string& line, std::size_t max_bytes);

void close_text_file(TextFile& text_file);
