/*
 * Wraps POSIX file calls: checks for readability and size, reads whole files, replaces files
 * through a temporary file and rename, and creates private directory trees. Readers open through
 * open_for_reading and close the handle themselves on every return path.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/block_io.h"

// Every open for reading goes through open_for_reading, which refuses a directory the way
// reading a directory would fail later.
bool file_is_readable(const std::string& path) {
  FileHandle file = open_for_reading(path);
  if (file == no_file) return false;
  close_file(file);
  return true;
}

std::optional<std::int64_t> readable_file_size(const std::string& path) {
  FileHandle file = open_for_reading(path);
  if (file == no_file) return std::nullopt;
  struct stat info {};
  // The size comes from fstat on the opened handle, so it describes the file that was actually
  // opened.
  bool ok = fstat(file, &info) == 0;
  close_file(file);
  if (!ok) return std::nullopt;
  return static_cast<std::int64_t>(info.st_size);
}

std::optional<std::string> read_whole_file(const std::string& path) {
  FileHandle file = open_for_reading(path);
  if (file == no_file) return std::nullopt;
  std::string content;
  char block[65536];
  for (;;) {
    // Blocks are read until read_block returns 0 at end of file; a negative result discards
    // everything read so far.
    long n = read_block(file, block, sizeof block);
    if (n < 0) {
      close_file(file);
      return std::nullopt;
    }
    if (n == 0) break;
    content.append(block, static_cast<std::size_t>(n));
  }
  close_file(file);
  return content;
}

bool replace_file_atomically(const std::string& path, const std::string& content, unsigned mode) {
  // mkostemp replaces the XXXXXX with a unique suffix. Keeping the temporary file in the same
  // directory lets rename work within one filesystem.
  std::string temporary = path + ".XXXXXX";
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // fsync runs before the rename, so the new name never points at content that has not reached the
  // disk.
  bool ok = fchmod(fd, static_cast<mode_t>(mode)) == 0 &&
            write_block(fd, content.data(), content.size()) && fsync(fd) == 0;
  // close is evaluated even when an earlier step failed, so the descriptor is always released.
  ok = close(fd) == 0 && ok;
  if (ok && rename(temporary.c_str(), path.c_str()) == 0) return true;
  unlink(temporary.c_str());
  return false;
}

void remove_file(const std::string& path) {
  unlink(path.c_str());
}

bool is_writable_directory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         access(path.c_str(), W_OK | X_OK) == 0;
}

bool make_private_directories(const std::string& path) {
  // The search starts at 1, so a leading slash yields no empty prefix. For "/a/b" the prefixes are
  // "/a" and then the whole path.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    // Directories that already exist keep their own mode. A file in the way also reports EEXIST
    // and is caught by the final stat.
    if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
