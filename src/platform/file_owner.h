// Ownership of an open file descriptor: closed when its owner goes, whichever way the run leaves.
#pragma once

#include <utility>

#include "platform/block_io.h"

class FileOwner {
 public:
  FileOwner() = default;
  explicit FileOwner(FileHandle file) : file_(file) {}
  FileOwner(FileOwner&& other) noexcept : file_(std::exchange(other.file_, no_file)) {}
  FileOwner& operator=(FileOwner&& other) noexcept {
    reset(std::exchange(other.file_, no_file));
    return *this;
  }
  FileOwner(const FileOwner&) = delete;
  FileOwner& operator=(const FileOwner&) = delete;
  ~FileOwner() { reset(); }

  FileHandle get() const { return file_; }
  // Hands the descriptor over; the owner no longer closes it.
  FileHandle release() { return std::exchange(file_, no_file); }
  void reset(FileHandle file = no_file) {
    if (file_ != no_file) close_file(file_);
    file_ = file;
  }

 private:
  FileHandle file_ = no_file;
};
