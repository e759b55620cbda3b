#include "platform/block_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr std::size_t text_block_size = 65536;

// Refills the text file's block; false when nothing more can be read.
bool refill(TextFile& text_file) {
  if (text_file.at_end) return false;
  text_file.block.resize(text_block_size);
  long n = read_block(text_file.file, text_file.block.data(), text_block_size);
  if (n < 0) text_file.failed = true;
  if (n <= 0) {
    text_file.at_end = true;
    text_file.block.clear();
    text_file.position = 0;
    return false;
  }
  text_file.block.resize(static_cast<std::size_t>(n));
  text_file.position = 0;
  return true;
}

// The byte at the read position, refilling as needed; -1 at the end.
int peek_byte(TextFile& text_file) {
  if (text_file.position == text_file.block.size() && !refill(text_file)) return -1;
  return static_cast<unsigned char>(text_file.block[text_file.position]);
}

}  // namespace

// The path is looked at before it is opened, so a device is never opened at all (opening some has
// effects); O_NONBLOCK keeps a FIFO swapped in between the two steps from blocking the open, and
// the second look at the open descriptor settles what was opened.
FileHandle open_for_reading(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return no_file;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return no_file;
  int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return no_file;
  }
  return fd;
}

FileHandle create_exclusive(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  return fd < 0 ? no_file : fd;
}

std::optional<FileIdentity> file_identity(FileHandle file) {
  struct stat info;
  if (fstat(file, &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

long read_block(FileHandle file, char* buffer, std::size_t capacity) {
  std::size_t filled = 0;
  while (filled < capacity) {
    ssize_t n = read(file, buffer + filled, capacity - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  return static_cast<long>(filled);
}

bool write_block(FileHandle file, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(file, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool close_file(FileHandle file) {
  return file == no_file || close(file) == 0;
}

bool open_text_file(TextFile& text_file, const std::string& path) {
  text_file = TextFile{};
  // A descriptor of its own, so that closing the text file leaves standard input open.
  text_file.file =
      path == standard_input_name ? fcntl(0, F_DUPFD_CLOEXEC, 0) : open_for_reading(path);
  if (text_file.file < 0) text_file.file = no_file;
  return text_file.file != no_file;
}

bool read_text_line(TextFile& text_file, std::string& line, std::size_t max_bytes) {
  line.clear();
  while (line.size() < max_bytes && peek_byte(text_file) >= 0) {
    const char* start = text_file.block.data() + text_file.position;
    std::size_t available =
        std::min(text_file.block.size() - text_file.position, max_bytes - line.size());
    std::size_t span = 0;
    while (span < available && start[span] != '\n' && start[span] != '\r') ++span;
    line.append(start, span);
    text_file.position += span;
    if (span == available) continue;
    char end = start[span];
    ++text_file.position;
    // A CR that a LF follows is dropped: the pair reads as the LF alone.
    if (end == '\r' && peek_byte(text_file) == '\n') continue;
    line.push_back(end);
    if (end == '\n') break;
  }
  return !line.empty();
}

void close_text_file(TextFile& text_file) {
  close_file(text_file.file);
  text_file = TextFile{};
}
